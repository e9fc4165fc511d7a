// Running counts shown in place on the console (line numbers, Kbytes, the
// talk formatter's count): a count ends at the cursor and is rewritten there
// after every step, touching only the digits that changed.
#pragma once

#include <cstdint>

#include "engine/stdlib.h"
#include "platform/console.h"

namespace orikan {

struct ShownCount {
  CounterText text{};   // the count as last written (FormatCounter, width 5)
  int64_t value = -1;   // its value; -1 when nothing is known
};

// Rewrite the count that ends at the cursor, last written `width` columns
// wide, with `value` right-aligned in 5 columns (a longer number whole):
// the screen ends as if the cursor had moved back `width` columns (not past
// column 0) and the whole text had been written. `width` becomes the new
// text's width.
void ShowCount(Console& console, int64_t value, ShownCount& shown, int& width);

}  // namespace orikan
