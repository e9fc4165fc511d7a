// Running counts shown in place on the console (line numbers, Kbytes, the
// talk formatter's count): a count ends at the cursor and is rewritten there
// after every step, touching only the digits that changed.
#pragma once

#include <cstdint>

#include "engine/stdlib.h"
#include "platform/console.h"

namespace orikan {

// One count field on the console: what it shows and how wide it is.
struct CounterField {
  CounterText text{};  // the count as last written (FormatCounter, width 5)
  int64_t value = -1;  // its value; -1 when nothing is known
  int width = 5;       // the columns it was last written with

  // Rewrite the count that ends at the cursor with `new_value`
  // right-aligned in 5 columns (a longer number whole): the screen ends as
  // if the cursor had moved back `width` columns (not past column 0) and
  // the whole text had been written. `width` becomes the new text's width.
  void Show(Console& console, int64_t new_value);
};

}  // namespace orikan
