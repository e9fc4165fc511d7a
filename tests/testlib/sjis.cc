#include "tests/testlib/sjis.h"

#include <iconv.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>

namespace orikan::testing {

namespace {

std::string Convert(std::string_view in, const char* to, const char* from,
                    bool lenient) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv_open %s -> %s failed\n", from, to);
    std::abort();
  }
  std::string out;
  char buf[1024];
  char* in_ptr = const_cast<char*>(in.data());
  size_t in_left = in.size();
  while (in_left > 0) {
    char* out_ptr = buf;
    size_t out_left = sizeof buf;
    size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buf, out_ptr - buf);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      if (!lenient) {
        std::fprintf(stderr, "cannot convert test text: %.*s\n",
                     static_cast<int>(in.size()), in.data());
        std::abort();
      }
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X",
                    static_cast<unsigned char>(*in_ptr));
      out += esc;
      ++in_ptr;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Sjis(std::string_view utf8) {
  return Convert(utf8, "CP932", "UTF-8", false);
}

std::string Utf8(std::string_view sjis) {
  return Convert(sjis, "UTF-8", "CP932", true);
}

std::string SjisLines(std::initializer_list<std::string_view> utf8_lines) {
  std::string out;
  for (std::string_view line : utf8_lines) {
    out += Sjis(line);
    out += "\r\n";
  }
  return out;
}

}  // namespace orikan::testing
