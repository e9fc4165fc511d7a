// TestConsole: a Console over a ScreenModel that records every finished row
// and takes its keys from a script, for driving runs in tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/screen_model.h"

namespace orikan::testing {

class TestConsole : public Console {
 public:
  TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;
  // Forget everything: a fresh screen, no keys, no finished rows.
  void Reset();
  void Open(std::string_view title) override { title_ = std::string(title); }
  void Write(std::string_view sjis) override { screen_.Write(sjis); }
  int Column() const override { return screen_.column(); }
  int Row() const override { return screen_.row(); }
  void SetCursor(int column, int row) override { screen_.SetCursor(column, row); }
  // Keys queued with QueueKey; with `key_after_polls` set, Esc arrives on
  // that poll.
  int PollKey() override;
  // A waiting key or none: never blocks (a queued key stays queued).
  void WaitKey() override { ++waits_; }

  void QueueKey(int key) { keys_.push_back(key); }
  // Press `key` on the n-th PollKey call from now (1 = the next one).
  void PressOnPoll(long n, int key) { press_at_ = polls_ + n; press_key_ = key; }
  // A stop asked for from outside, seen from the n-th StopRequested call
  // from now on (1 = the next one).
  void RequestStopOnCheck(long n) { stop_at_ = stop_checks_ + n; }
  bool StopRequested() const override {
    ++stop_checks_;
    return stop_at_ >= 0 && stop_checks_ >= stop_at_;
  }
  long stop_checks() const { return stop_checks_; }

  // Every row left so far plus the current one, UTF-8, trailing spaces cut.
  std::vector<std::string> Lines() const;
  // All lines joined with '\n'.
  std::string Text() const;
  const std::string& title() const { return title_; }
  int waits() const { return waits_; }
  long polls() const { return polls_; }
  ScreenModel& screen() { return screen_; }

 private:
  ScreenModel screen_;
  std::vector<std::string> finished_;  // CP932 rows
  std::deque<int> keys_;
  std::string title_;
  int waits_ = 0;
  long polls_ = 0;
  long press_at_ = -1;
  mutable long stop_checks_ = 0;
  long stop_at_ = -1;
  int press_key_ = 0;
};

}  // namespace orikan::testing
