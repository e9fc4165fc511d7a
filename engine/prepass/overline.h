// The long-line copy made ahead: while the SIG scan reads the session log,
// a thread of its own makes the copy the long-line check would make, so the
// check, when it comes, only takes its steps on the console.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "engine/io/worker.h"
#include "platform/env.h"

namespace orikan {

// The session log (which nothing changes during a run) is read once to
// see whether it has a line longer than 255 bytes, and only then copied
// with every such line broken, into a file without a name. The check takes
// the copy when it is complete and gives it the copy's name then; nothing
// is made under that name otherwise, and a copy not taken leaves nothing.
class LongLineCopyAhead {
 public:
  struct Job {
    std::string log_path;
    bool lf_line_ends = false;
    std::string copy_path;  // the name the copy gets when it is taken
  };
  // Starts the copy on a Worker in a file without a name beside
  // `copy_path`; null when that cannot be (no threads, no such file): the
  // check then makes the copy itself. REQUIRES: `env` outlives this.
  static std::unique_ptr<LongLineCopyAhead> Start(Env& env, Job job);
  // Stops the work; a copy not taken is gone with its file.
  ~LongLineCopyAhead() = default;
  LongLineCopyAhead(const LongLineCopyAhead&) = delete;
  LongLineCopyAhead& operator=(const LongLineCopyAhead&) = delete;

  // Waits for the work; true when the copy is complete.
  bool Finish();
  // After Finish: give the copy its name (Job::copy_path) and close it.
  // False when it cannot be named: the check makes the copy itself.
  bool Adopt();

 private:
  LongLineCopyAhead(Env& env, Job job, std::unique_ptr<File> copy)
      : env_(env), job_(std::move(job)), copy_(std::move(copy)) {}
  bool Work(std::stop_token stop);

  Env& env_;
  const Job job_;
  std::unique_ptr<File> copy_;  // the thread's until the join
  Worker worker_;               // last: stopped before the rest goes
};

}  // namespace orikan
