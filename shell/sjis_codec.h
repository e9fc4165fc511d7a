// SjisCodec: Shift-JIS (CP932) to and from Qt strings, for text that is
// shown to a person or typed by one. The engine itself never decodes.
#pragma once

#include <iconv.h>

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orikan::shell {

class SjisCodec {
 public:
  SjisCodec();
  ~SjisCodec();
  SjisCodec(const SjisCodec&) = delete;
  SjisCodec& operator=(const SjisCodec&) = delete;

  // Decode CP932 bytes; a byte sequence that is no character becomes
  // `replacement`, one per undecodable character.
  QString Decode(std::string_view sjis, QChar replacement = u'?') const;
  // Encode to CP932; nullopt when some character has no CP932 form.
  std::optional<std::string> Encode(const QString& text) const;

 private:
  iconv_t to_utf8_;
  iconv_t from_utf8_;
};

// One-off conversions for dialog texts (each opens its own converter; a
// painter that decodes often keeps a SjisCodec instead).
inline QString FromSjis(std::string_view sjis) {
  return SjisCodec().Decode(sjis);
}
inline std::optional<std::string> ToSjis(const QString& text) {
  return SjisCodec().Encode(text);
}

}  // namespace orikan::shell
