#include "shell/sjis_codec.h"

#include <cerrno>

namespace orikan::shell {

namespace {

// Run iconv over all of `in`; false when it stops at a sequence it cannot
// convert (then `*stopped` is the offset of that sequence).
bool Convert(iconv_t cd, std::string_view in, std::string* out,
             size_t* stopped) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char chunk[1024];
  while (src_left > 0) {
    char* dst = chunk;
    size_t dst_left = sizeof chunk;
    size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out->append(chunk, sizeof chunk - dst_left);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      *stopped = in.size() - src_left;
      return false;
    }
  }
  return true;
}

}  // namespace

SjisCodec::SjisCodec()
    : to_utf8_(iconv_open("UTF-8", "CP932")),
      from_utf8_(iconv_open("CP932", "UTF-8")) {}

SjisCodec::~SjisCodec() {
  if (to_utf8_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf8_);
  if (from_utf8_ != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf8_);
}

QString SjisCodec::Decode(std::string_view sjis, QChar replacement) const {
  std::string utf8;
  while (!sjis.empty()) {
    size_t stopped = 0;
    if (Convert(to_utf8_, sjis, &utf8, &stopped)) break;
    // Pass over one undecodable character: a lead byte and its partner, or
    // one byte.
    uint8_t b = static_cast<uint8_t>(sjis[stopped]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    size_t skip = lead && stopped + 1 < sjis.size() ? 2 : 1;
    utf8 += QString(replacement).toStdString();
    sjis.remove_prefix(stopped + skip);
  }
  return QString::fromStdString(utf8);
}

std::optional<std::string> SjisCodec::Encode(const QString& text) const {
  std::string out;
  size_t stopped = 0;
  if (!Convert(from_utf8_, text.toStdString(), &out, &stopped))
    return std::nullopt;
  return out;
}

}  // namespace orikan::shell
