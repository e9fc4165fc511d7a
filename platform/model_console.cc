#include "platform/model_console.h"

#include <time.h>

namespace orikan {

int64_t ModelConsole::NowNs() {
  struct timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
  // Served from the vDSO without a system call; a few ms resolution is
  // plenty for pacing polls and repaints.
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int ModelConsole::PollKey() {
  // The clock is read on every 64th poll only: polls come once a line (a
  // few million a second), far more often than the front end needs its
  // turn.
  if (--polls_until_clock_ <= 0) {
    polls_until_clock_ = kPollsPerClockRead;
    const int64_t now = NowNs();
    if (now - last_pump_ns_ >= pump_interval_ns_) {
      last_pump_ns_ = now;
      Pump();
    }
  }
  if (keys_.empty()) return 0;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void ModelConsole::WaitKey() {
  for (;;) {
    Pump();
    last_pump_ns_ = NowNs();
    if (!keys_.empty()) return;
    if (!WaitForInput()) return;
  }
}

void ModelConsole::PushKey(int key) {
  if (key != 0) keys_.push_back(key);
}

}  // namespace orikan
