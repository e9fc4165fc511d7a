// Service title tests: recognise a line as a title of the host by its form
// alone (a coded title, a forum's boxed title, the SIG guides, the OLT
// titles). Pure functions of one Shift-JIS line; none allocates.
#pragma once

#include <string_view>

namespace orikan {

// A coded title or a boxed title.
bool IsServiceTitle(std::string_view line);

// A title that ends in a parenthesised service code of capital letters,
// digits (not digits alone), spaces and commas, e.g. "ＳＩＧ  (SIG)"; lines
// that only look like one (article list rows, quoted or indented lines, boxed
// titles, chat channel user lists, "ネーム：" lines, code VAP) are not.
bool IsCodedTitle(std::string_view line);

// A forum title framed by "＊＊＊＊　" and "　＊＊＊＊  (", at least 27 bytes.
bool IsBoxedTitle(std::string_view line);

// "ＳＩＧ探検ガイド  (SGUIDE)" or "ＳＩＧ探検！  (STANKEN)".
bool IsSigGuideTitle(std::string_view line);

// A row of a numbered, dated article list: "nnnn  yy/mm/dd  " and at least
// one byte more (the tens digits of the number and date may be spaces).
bool IsArticleListRow(std::string_view line);

// One of the OLT titles: `olt_entry` (the OLT entry of the title table), its
// form with a full-width space before the code, or a short OLT title.
bool IsOltTitleLine(std::string_view line, std::string_view olt_entry);

// One of the four short OLT titles (full-width parentheses, no code), which
// the host shows for an OLT entered from inside a forum.
bool IsShortOltTitle(std::string_view line);

}  // namespace orikan
