// Shift-JIS (CP932) to and from Qt strings, for text that is shown to a
// person or typed by one; both go through platform/sjis.h. The engine itself
// never decodes.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sjis.h"

namespace orikan::shell {

// Decode CP932 bytes; each byte sequence that is no character becomes "?".
QString FromSjis(std::string_view sjis);
// Encode to CP932; nullopt when some character has no CP932 form.
std::optional<std::string> ToSjis(const QString& text);

}  // namespace orikan::shell
