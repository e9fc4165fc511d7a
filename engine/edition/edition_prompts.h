// Line tests for the host's prompts, quotations, notices and session ends.
// Each is a pure function of one Shift-JIS line: it reads the bytes in place,
// changes nothing and allocates nothing.
#pragma once

#include <string_view>

namespace orikan {

// The number-or-command prompt (plain, "<BM>" or "<FM>") answered with
// `letter` alone, in upper or lower case: the whole line is the prompt and
// one byte, either `letter` or `letter` + 32 (8-bit).
// REQUIRES: `letter` is an upper-case ASCII letter.
bool IsCommandAnswer(std::string_view line, char letter);

// The line begins with ">" or " ", or its first two bytes are the full-width
// "＞" or the full-width space. The empty line is not quoted.
bool IsQuotedLine(std::string_view line);

// The host's notice that it moves to another service: the line contains
// "　に移ります。" (byte-wise) and is not quoted.
bool IsMoveNotice(std::string_view line);

// A command prompt answered with the jump command: "コマンド" occurs before
// the first "=", and after that "=", spaces ignored, the first byte is J or j.
bool IsJumpCommand(std::string_view line);

// The first line of one of the five mail screens a jump can land on.
bool IsMailScreen(std::string_view line);

// The end of a host session: the thank-you line, or a log-out line.
bool IsSessionEnd(std::string_view line);

// "LOG OUT   DATE yy/mm/dd      TIME hh:mm:ss" with a digit at each of the
// twelve date and time places, exactly 42 bytes.
bool IsLogoutLine(std::string_view line);

// Whether a step must keep the line current rather than read past it: a jump
// command that is not a quotation, which the dispatch then follows. Nothing
// else is held, so every other line is read past and none is processed twice.
inline bool IsHeldForDispatch(std::string_view line) {
  return IsJumpCommand(line) && !IsQuotedLine(line);
}

}  // namespace orikan
