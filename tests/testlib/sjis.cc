/*
 * Converts test text through the platform's encoder and decoder, aborting on text that cannot be
 * encoded so that a bad literal cannot pass as test data.
 */
#include "tests/testlib/sjis.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sjis.h"

namespace orikan::testing {

std::string Sjis(std::string_view utf8) {
  std::string out;
  if (!sjis::Encode(utf8, &out)) {
    std::fprintf(stderr, "cannot convert test text: %.*s\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return out;
}

std::string Utf8(std::string_view sjis) {
  sjis::Decoder decoder;
  std::string out;
  decoder.Decode(sjis, true, &out);
  return out;
}

std::string SjisLines(std::initializer_list<std::string_view> utf8_lines) {
  std::string out;
  for (std::string_view line : utf8_lines) {
    // Converted line by line, so the abort message shows just the failing line.
    out += Sjis(line);
    out += "\r\n";
  }
  return out;
}

}  // namespace orikan::testing
