// ModelConsole: a Console over a ScreenModel with a key queue, the common
// base of every front end. A front end shows the model and feeds keys from
// the hooks below; it never reads the byte stream itself.
//
// Key codes as in console.h (Esc 27, Ctrl-C 3, other keys their byte; 0 is
// never queued). Not thread-safe: PushKey and the hooks run on the thread
// that runs the conversion.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/screen_model.h"

namespace orikan {

class ModelConsole : public Console {
 public:
  ModelConsole() = default;
  ModelConsole(const ModelConsole&) = delete;
  ModelConsole& operator=(const ModelConsole&) = delete;

  void Open(std::string_view title) override { title_ = std::string(title); }
  void Write(std::string_view sjis) override { screen_.Write(sjis); }
  int Column() const override { return screen_.column(); }
  int Row() const override { return screen_.row(); }
  void SetCursor(int column, int row) override {
    screen_.SetCursor(column, row);
  }
  // Runs Pump() when at least the pump interval has passed since the last
  // one, then takes the oldest key (0 when none). Cheap when called before
  // every line: one coarse clock read.
  int PollKey() override;
  // Its screen is read by the front end's Pump, Flush and Close and, once
  // the engine is done, through screen().
  bool CountsMayWait() const override { return true; }
  // The next PollKey reads the clock and may Pump.
  bool PollMayShow() const override { return polls_until_clock_ <= 1; }
  // The polls before the next clock read, when no key is queued: keys
  // arrive only through Pump, which only a clock read (or WaitKey) runs.
  int TakeQuietPolls() override {
    if (!keys_.empty() || polls_until_clock_ <= 1) return 0;
    const int quiet = polls_until_clock_ - 1;
    polls_until_clock_ = 1;
    return quiet;
  }
  // Pump() and WaitForInput() in turn until a key is queued or
  // WaitForInput() says no key can come. The key stays queued.
  void WaitKey() override;

  // Queue a key (0 is ignored).
  void PushKey(int key);
  bool HasKey() const { return !keys_.empty(); }
  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  const std::string& title() const { return title_; }

  // Monotonic clock in nanoseconds, cheap enough to call per line.
  static int64_t NowNs();

 protected:
  // Let the front end take its input (PushKey) and repaint. Called from
  // PollKey at most every pump_interval_ns_, and on every round of WaitKey.
  virtual void Pump() {}
  // Block until new input may have arrived; false when no key can ever come
  // (no input, end of input, or the front end does not wait), which ends
  // WaitKey.
  virtual bool WaitForInput() { return false; }

  int64_t pump_interval_ns_ = 5'000'000;  // 5 ms

 private:
  ScreenModel screen_;
  std::deque<int> keys_;
  std::string title_;
  int64_t last_pump_ns_ = 0;
  static constexpr int kPollsPerClockRead = 64;
  int polls_until_clock_ = 0;
};

}  // namespace orikan
