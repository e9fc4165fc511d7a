/*
 * Converts whole strings between CP932 and QString by way of a UTF-8 std::string, with no decoder
 * state kept between calls.
 */
#include "shell/sjis_codec.h"

namespace orikan::shell {

QString FromSjis(std::string_view sjis) {
  sjis::Decoder decoder("UTF-8", {.pair = "?", .byte = "?"});
  std::string utf8;
  decoder.Decode(sjis, true, &utf8);
  return QString::fromStdString(utf8);
}

std::optional<std::string> ToSjis(const QString& text) {
  std::string out;
  if (!sjis::Encode(text.toStdString(), &out)) return std::nullopt;
  return out;
}

}  // namespace orikan::shell
