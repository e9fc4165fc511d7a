// Shift-JIS byte tests, trims and number formatting shared by every part of
// the engine. All work on ShortText in place or on one working copy; none
// allocates.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/short_text.h"
#include "platform/env.h"
#include "platform/sjis.h"

namespace orikan {

// The Shift-JIS byte classes under the engine's names (see platform/sjis.h).
inline bool IsLeadByte(uint8_t b) { return sjis::IsLead(b); }
inline bool IsTrailByte(uint8_t b) { return sjis::IsTrail(b); }

// Decimal digits of v ("-" first when negative), right-aligned in `width`
// bytes; a longer number is written whole.
ShortText FormatNumber(int64_t v, int width);
// FormatNumber into a small value, for the per-line counters.
struct CounterText {
  char bytes[24];
  int size;
  std::string_view view() const { return {bytes, static_cast<size_t>(size)}; }
};
CounterText FormatCounter(int64_t v, int width);
// Turn the text of a non-negative count into the text of the count plus one,
// as FormatCounter would give it with the same width. Returns the index of
// the first byte that changed (0 when the text grew by a digit).
int IncrementCounter(CounterText& t);
// Replace every byte pair 0x81 0x40 (found byte-wise) by two spaces.
void ExpandWideSpaces(ShortText& t);
// Trims of spaces and tabs; each expands full-width spaces first.
ShortText TrimLeft(const ShortText& t);
ShortText TrimRight(const ShortText& t);
ShortText TrimBoth(const ShortText& t);
// Every space byte becomes "0".
ShortText SpacesToZeros(const ShortText& t);
// "yyyy.mm.dd hh:mm" (month and day space-padded, hour and minute
// zero-padded) of a file time; 1980.0.0 00:00 when none could be read.
ShortText FileTimeText(Env& env, std::string_view name);

}  // namespace orikan
