// The long-line copy made ahead: while the SIG scan reads the session log,
// a thread of its own makes the copy the long-line check would make, so the
// check, when it comes, only takes its steps on the console.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/env.h"

namespace orikan {

// The session log (which nothing changes during a run) is read once to
// see whether it has a line longer than 255 bytes, and only then copied
// with every such line broken, into the long-line copy's file. The check
// takes the copy when it is complete; otherwise, or when the run stops
// first, the copy is removed and the check works as without it.
class LongLineCopyAhead {
 public:
  struct Job {
    std::string log_path;
    bool lf_line_ends = false;
    std::string copy_path;
  };
  // Starts the thread. REQUIRES: env.ThreadSafe(); `env` outlives this.
  LongLineCopyAhead(Env& env, Job job);
  // Ends the thread (asking it to give up first) and removes the copy
  // unless it was adopted.
  ~LongLineCopyAhead();
  LongLineCopyAhead(const LongLineCopyAhead&) = delete;
  LongLineCopyAhead& operator=(const LongLineCopyAhead&) = delete;

  // Waits for the thread; true when the copy is complete.
  bool Finish();
  // The copy is the run's from now on: it is left in place.
  void Adopt() { adopted_ = true; }

 private:
  void Work();

  Env& env_;
  const Job job_;
  std::atomic<bool> give_up_{false};
  // Written by the thread, read after the join.
  bool wrote_ = false;     // the copy's file was created
  bool complete_ = false;  // and holds the whole copy
  bool adopted_ = false;
  std::jthread thread_;    // last: starts once everything above is set
};

}  // namespace orikan
