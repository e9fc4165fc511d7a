#include "engine/core/shown_path.h"

#include "platform/sjis.h"

namespace orikan {

std::string PathForConsole(std::string_view path, const char* codeset) {
  std::string shown;
  size_t start = 0;
  while (true) {
    // '/' is never the second byte of a CP932 pair, so a split here cuts
    // no character of either reading.
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(
        start, slash == std::string_view::npos ? slash : slash - start);
    std::string near;
    std::string ignored;
    if (sjis::EncodeNearest(part, codeset, &near) ||
        !sjis::EncodeNearest(part, "CP932", &ignored)) {
      shown += near;
    } else {
      shown += part;
    }
    if (slash == std::string_view::npos) break;
    shown += '/';
    start = slash + 1;
  }
  return shown;
}

}  // namespace orikan
