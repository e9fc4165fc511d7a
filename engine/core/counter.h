// Running counts shown in place on the console (line numbers, Kbytes, the
// talk formatter's count): a count ends at the cursor and is rewritten there
// after every step, touching only the digits that changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/stdlib.h"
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

// The console the engine prints through: it passes every call on to the
// front end's console `to`, and can hold back one running count (the main
// pass's line number, rewritten after every step) when `to` allows it. The
// count held back is written first whenever the console is called for
// anything else, before a poll that may show the screen, and after at most
// kMaxHeldSteps steps; the screen then is as if every count had been
// written at once (CounterField::Show leaves the same screen whatever it skipped).
class CountingConsole final : public Console {
 public:
  static constexpr int kMaxHeldSteps = 8192;

  // Asks `to` once whether counts may wait (the answer belongs to the kind
  // of console).
  explicit CountingConsole(Console& to)
      : to_(to),
        may_wait_(to.CountsMayWait()),
        poll_never_shows_(to.PollNeverShows()) {}
  CountingConsole(const CountingConsole&) = delete;
  CountingConsole& operator=(const CountingConsole&) = delete;

  // field.Show(to, value), now or later. `field` must outlive the count
  // held back and change only through it (call Settle before touching it).
  // Called once a step: the usual case, one more step of the count held,
  // is decided here.
  void ShowCountSoon(int64_t value, CounterField& field) {
    if (may_wait_ && (!held_ || field_ == &field) &&
        held_steps_ + 1 < kMaxHeldSteps) {
      held_ = true;
      value_ = value;
      field_ = &field;
      ++held_steps_;
      return;
    }
    ShowCountNow(value, field);
  }
  // Write the count held back, if any.
  void Settle() const {
    if (held_) WriteHeld();
  }

  void Open(std::string_view title) override {
    Settle();
    to_.Open(title);
  }
  void Write(std::string_view sjis) override {
    Settle();
    to_.Write(sjis);
  }
  int Column() const override {
    Settle();
    return to_.Column();
  }
  int Row() const override {
    Settle();
    return to_.Row();
  }
  void SetCursor(int column, int row) override {
    Settle();
    to_.SetCursor(column, row);
  }
  // Once a line: the polls `to` said would find nothing are made here,
  // without a call.
  int PollKey() override {
    if (quiet_polls_ > 0) {
      --quiet_polls_;
      return 0;
    }
    return PollKeyNow();
  }
  void WaitKey() override {
    Settle();
    quiet_polls_ = 0;  // a key may arrive now
    to_.WaitKey();
  }
  bool StopRequested() const override { return to_.StopRequested(); }
  bool CountsMayWait() const override { return may_wait_; }
  bool PollMayShow() const override { return to_.PollMayShow(); }
  bool PollNeverShows() const override { return poll_never_shows_; }
  void Flush() override {
    Settle();
    to_.Flush();
  }
  void Close() override {
    Settle();
    to_.Close();
  }

 private:
  void WriteHeld() const;
  // The poll passed on to `to`, and the quiet polls that may follow it.
  int PollKeyNow();
  // The rest of ShowCountSoon: another field's count, no holding back, or
  // the last step a count may wait.
  void ShowCountNow(int64_t value, CounterField& field);

  Console& to_;
  const bool may_wait_;
  const bool poll_never_shows_;
  int quiet_polls_ = 0;
  mutable bool held_ = false;
  mutable int held_steps_ = 0;
  int64_t value_ = 0;
  CounterField* field_ = nullptr;
};

}  // namespace orikan
