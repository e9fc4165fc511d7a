/*
 * Inserts by rebuilding the text through Append, and turns a zero-based search result into a
 * 1-based position.
 */
#include "engine/core/short_text.h"

#include <cstring>

namespace orikan {

void ShortText::Insert(int pos, std::string_view s) {
  if (pos < 1) pos = 1;
  if (pos > len_ + 1) pos = len_ + 1;
  int start = pos - 1;
  uint8_t tmp[kMax + 1];
  int tail = len_ - start;
  // Saved first, since appending s overwrites these bytes; past 255 bytes, the end of the tail is
  // lost first.
  std::memcpy(tmp, bytes_ + start, tail);
  len_ = static_cast<uint8_t>(start);
  Append(s);
  Append(std::string_view(reinterpret_cast<char*>(tmp), tail));
}

int Find(std::string_view line, std::string_view text) {
  if (text.empty() || text.size() > line.size()) return 0;
  size_t at = line.find(text);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace orikan
