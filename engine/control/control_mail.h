// Line shapes of the host's electronic-mail screens: the heading of a mail
// being read, the sender/recipient lines that carry a user ID, and the
// prompts and notices the mail editor drops. Pure tests on one line.
#pragma once

#include <cstdint>
#include <string_view>

namespace orikan {

// The first line of a mail being read: 38 bytes, "#", an 8-digit number,
// 9 spaces, a yy?mm?dd date, 4 spaces and an hh?mm?ss time (the separators
// are not examined).
bool IsMailHeadingLine(std::string_view line);

// A sender or recipient line: "発信者：", "受信者：" or 8 spaces, then an
// 8-byte ID field of spaces, digits and capitals that, trimmed, begins with
// a capital; at least 19 bytes in all.
bool IsMailIdLine(std::string_view line);

// "...を削除します。よろしいですか=" with an ASCII digit right before the
// first occurrence of the question.
bool IsDeleteConfirmation(std::string_view line);

// The skip value the mail editor gives a line by its prompt and notice
// rules, starting from `skip` (the value set so far for the line); later
// rules override earlier ones. The composed-mail request is not among
// them: it reads further lines and is handled by the editor itself.
int64_t MailPromptSkip(std::string_view line, int64_t skip);

}  // namespace orikan
