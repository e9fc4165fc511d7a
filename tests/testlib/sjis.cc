/*
 * Converts test text between UTF-8 and CP932 with the program's own sjis code, and offers the
 * system's iconv as a second, independent conversion to compare with.
 */
#include "tests/testlib/sjis.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sjis.h"

namespace orikan::testing {

std::string Sjis(std::string_view utf8) {
  std::string out;
  // Aborting here stops a test from going on with half-converted input.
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
    out += Sjis(line);
    out += "\r\n";
  }
  return out;
}

std::string IconvUtf8(const std::string& path) {
  std::string out;
  FILE* p = popen(("iconv -f CP932 -t UTF-8 '" + path + "'").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The exit status is known only at pclose, so output already collected is dropped when iconv
  // gives up partway through the file.
  if (pclose(p) != 0) return "iconv failed on " + path;
  std::string lf;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    lf += out[i];
  }
  return lf;
}

}  // namespace orikan::testing
