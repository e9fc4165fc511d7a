// Worker: the one place the engine makes threads. Every piece of work done
// beside the run (lines read ahead, output written behind, the long-line
// copy, the ID listings' records and the talk edition made ahead) runs on a
// Worker, and every one is ended the same way: a stop asked through its
// stop_token, then a join.
//
// The rule for work made ahead, stated once: it is best effort. A Worker
// that cannot start (the Env allows no threads, or none can be had) or
// whose work fails leaves the work to the run, which does it at its turn;
// a failure met then is the run's.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

#include "platform/env.h"

namespace orikan {

class Worker {
 public:
  Worker() = default;
  // Asks the work to stop and waits for it. Never throws.
  ~Worker() { Stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Run `work` on a thread of its own; its result tells whether it
  // completed. False, and nothing runs, when `env` allows no threads or no
  // thread can be had. REQUIRES: not started yet; whatever `work` uses
  // outlives the Worker (make the Worker the last member of its owner).
  bool Start(const Env& env, std::function<bool(std::stop_token)> work);
  // Wait for the work; true when it ran and completed.
  bool Finish();
  // Ask the work to stop (it sees its stop_token) and wait for it.
  void Stop();
  // The work's stop_token, for a stop_callback that wakes it.
  std::stop_token stop_token() const { return thread_.get_stop_token(); }
  bool started() const { return started_; }

 private:
  bool started_ = false;
  bool complete_ = false;  // written by the thread, read after the join
  std::jthread thread_;
};

}  // namespace orikan
