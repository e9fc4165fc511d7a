// How a path (native bytes) is shown on the Shift-JIS console: as the name
// reads in the user's locale, in the nearest Shift-JIS text.
#pragma once

#include <string>
#include <string_view>

namespace orikan {

// `path` for the console. Each part between slashes that is text of
// `codeset` (the locale's encoding, an iconv name) becomes its nearest CP932
// text, a character CP932 lacks as "?" (sjis::EncodeNearest). A part that
// is not, but reads as CP932, keeps its bytes: a name made on DOS or
// Windows and copied over unconverted shows as it was written. Any other
// part shows "?" for each byte that is no character of `codeset`.
std::string PathForConsole(std::string_view path, const char* codeset);

}  // namespace orikan
