// Line shapes of the ID listings read from the session log after the main
// pass: the user records of an OLT user list and the header line of a
// board article. Pure tests and field extraction on one line, and the name
// of the listings' temporary file.
#pragma once

#include <string_view>

#include "engine/short_text.h"

namespace orikan {

// The temporary file in the output directory where the OLT records of a
// run with both listings wait for the article records to be written.
inline constexpr std::string_view kHeldOltIdsName = "$idlist$.$$$";

// An OLT user list line of one record (38 bytes) or two side by side (78
// bytes, the second at byte 41): "ID______ [..:...:...........]【漢字】" or
// with "カナ". Only the first record is checked.
bool IsOltUserRecordLine(std::string_view line);

// The line without a leading "★タイトル " when it has one.
std::string_view StripArticleTitlePrefix(std::string_view line);

// An article header, "(ID______)  yy/mm/dd  hh:mm  (nnn)", 34 bytes.
// REQUIRES: the title prefix is already stripped.
bool IsArticleHeaderLine(std::string_view line);

// The name of an article's author from the line after its header: the text
// after the last full-width space (or, without one, after the last space),
// trimmed at both ends; "?" when the line holds no space of either kind.
ShortText ArticleAuthorName(const ShortText& line);

}  // namespace orikan
