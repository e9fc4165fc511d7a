// Test helpers that turn UTF-8 source text into Shift-JIS (CP932) bytes and
// back, so tests can be written and read in Japanese.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orikan::testing {

// UTF-8 -> CP932. Aborts the test program on text that cannot be converted.
std::string Sjis(std::string_view utf8);
// CP932 -> UTF-8; a pair the table lacks becomes 〓, another byte that does
// not decode U+FFFD (as sjis::Decoder gives them).
std::string Utf8(std::string_view sjis);
// Lines joined with CR LF after each, converted to CP932.
std::string SjisLines(std::initializer_list<std::string_view> utf8_lines);
// What `iconv -f CP932 -t UTF-8` makes of the file `path`, with CR LF turned
// into LF: the UTF-8 copy a person would make with the system's own tool.
// On a failure, a text that says so.
std::string IconvUtf8(const std::string& path);

}  // namespace orikan::testing
