/*
 * Redraws a count in place so that it ends at the cursor, and can hold updates back so that only
 * the latest value of several steps is written.
 */
#include "engine/counter.h"

#include <string_view>

namespace orikan {

void ShowCount(Console& console, int64_t value, ShownCount& shown, int& width) {
  CounterText& text = shown.text;
  const int column = console.Column();
  // One step on from the count last written, at the same width: only the
  // digits that changed are written, which leaves the same screen.
  if (value == shown.value + 1 && text.size == width && column >= width) {
    // From "  129" to "  130" the first changed index is 3, so the cursor goes back two columns
    // and "30" is written. If the text grows, the whole field is redrawn below.
    const int first = IncrementCounter(text);
    shown.value = value;
    if (text.size == width) {
      console.SetCursor(column - (width - first), console.Row());
      console.Write(std::string_view(text.bytes + first, width - first));
      return;
    }
  } else if (value != shown.value) {
    text = FormatCounter(value, 5);
    shown.value = value;
  }
  const int back = column - width;
  console.SetCursor(back < 0 ? 0 : back, console.Row());
  console.Write(text.view());
  width = text.size;
}

void CountingConsole::ShowCountSoon(int64_t value, ShownCount& shown,
                                    int& width) {
  // The hold keeps addresses, not copies, so another field's count must be written out before they
  // are replaced.
  if (held_ && (&shown != shown_ || &width != width_)) WriteHeld();
  if (!may_wait_) {
    ShowCount(to_, value, shown, width);
    return;
  }
  held_ = true;
  value_ = value;
  shown_ = &shown;
  width_ = &width;
  if (++held_steps_ >= kMaxHeldSteps) WriteHeld();
}

void CountingConsole::WriteHeld() const {
  held_ = false;
  held_steps_ = 0;
  ShowCount(to_, value_, *shown_, *width_);
}

}  // namespace orikan
