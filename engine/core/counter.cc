#include "engine/core/counter.h"

#include <string_view>

namespace orikan {

void CounterField::Show(Console& console, int64_t new_value) {
  const int column = console.Column();
  // One step on from the count last written, at the same width: only the
  // digits that changed are written, which leaves the same screen.
  if (new_value == value + 1 && text.size == width && column >= width) {
    const int first = IncrementCounter(text);
    value = new_value;
    if (text.size == width) {
      console.SetCursor(column - (width - first), console.Row());
      console.Write(std::string_view(text.bytes + first, width - first));
      return;
    }
  } else if (new_value != value) {
    text = FormatCounter(new_value, 5);
    value = new_value;
  }
  const int back = column - width;
  console.SetCursor(back < 0 ? 0 : back, console.Row());
  console.Write(text.view());
  width = text.size;
}

void CountingConsole::ShowCountNow(int64_t value, CounterField& field) {
  if (held_ && &field != field_) WriteHeld();
  if (!may_wait_) {
    field.Show(to_, value);
    return;
  }
  held_ = true;
  value_ = value;
  field_ = &field;
  if (++held_steps_ >= kMaxHeldSteps) WriteHeld();
}

int CountingConsole::PollKeyNow() {
  if (held_ && !poll_never_shows_ && to_.PollMayShow()) WriteHeld();
  const int key = to_.PollKey();
  // A quiet poll of `to` would not have shown the screen either, so the
  // count held back needs no writing at those polls.
  if (key == 0) quiet_polls_ = to_.TakeQuietPolls();
  return key;
}

void CountingConsole::WriteHeld() const {
  held_ = false;
  held_steps_ = 0;
  field_->Show(to_, value_);
}

}  // namespace orikan
