// WakeCounter: a counter one thread moves on and another waits on, as
// std::atomic's wait and notify do, except that a wait that cannot be met
// at once goes to sleep at once. The library's atomic wait first spins and
// yields the processor a dozen times, a system call each, which costs more
// than it saves where the other side is rarely moments away (the rings of
// the lines read ahead and the output written behind wake their other side
// once per half a ring).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orikan {

class WakeCounter {
 public:
  uint32_t load() const { return value_.load(); }
  void store(uint32_t v) { value_.store(v); }
  uint32_t fetch_add(uint32_t d) { return value_.fetch_add(d); }

  // Sleep while the value is `old`.
  void wait(uint32_t old) {
    if (value_.load() != old) return;
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    ready_.wait(lock, [&] { return value_.load() != old; });
    sleepers_.fetch_sub(1);
  }
  // Wake whoever sleeps in wait, after the value was moved on. Costs one
  // atomic load when nobody sleeps: a sleeper counts itself before it
  // reads the value, so one that read the old value is always seen here.
  void notify() {
    if (sleepers_.load() == 0) return;
    {
      // Taken and given back: a sleeper between its test and its sleep
      // holds it, so the wake-up cannot come in between.
      std::lock_guard lock(mutex_);
    }
    ready_.notify_all();
  }

 private:
  std::atomic<uint32_t> value_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
};

}  // namespace orikan
