// The OLT talk edition made ahead: while the main pass writes olttmp.$$$,
// a thread of its own takes every byte written there as it reaches the
// file and edits the talks, writing the edition into kAheadEditionName and
// the lines today's log gets from it into kAheadTodayName. The edition,
// when its turn comes, shows the same console row, takes the edited file
// and appends those lines to today's log instead of editing the talks
// itself; files and console stay as without it. Any failure here only
// means the edition is made at its turn, as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/env.h"

namespace orikan {

inline constexpr std::string_view kAheadEditionName = "$oltedt$.$$$";
inline constexpr std::string_view kAheadTodayName = "$oltday$.$$$";

class OltEditionAhead {
 public:
  struct Job {
    std::string edited_path;     // the edition, as olttmp2.$$$ would hold it
    std::string today_path;      // the lines for today's log; empty: none
    std::string separator_line;  // the run's separator line
  };
  // Starts the thread. REQUIRES: env.ThreadSafe(); `env` outlives this.
  OltEditionAhead(Env& env, Job job);
  // Ends the thread (asking it to give up first) and removes its files.
  ~OltEditionAhead();
  OltEditionAhead(const OltEditionAhead&) = delete;
  OltEditionAhead& operator=(const OltEditionAhead&) = delete;

  // The file olttmp.$$$ is opened as, wrapped so that every byte written
  // to it, once written, goes on to the edition; closing it ends the
  // edition's input. REQUIRES: nothing is written to `file` yet. The
  // wrapper may outlive this object (it then passes nothing on).
  std::unique_ptr<File> Tap(std::unique_ptr<File> file);

  // Waits for the thread; true when the edition of everything written to
  // olttmp.$$$ is in its files.
  bool Finish();
  // After Finish: the talk lines the edition counted, and whether it showed
  // its count at all (it shows it from its first step on).
  int64_t count() const { return count_; }
  bool shown() const { return shown_; }
  const Job& job() const { return job_; }

 private:
  class Pipe;
  class TapFile;
  class PipeFile;
  void Work();

  Env& env_;
  const Job job_;
  const std::shared_ptr<Pipe> pipe_;
  std::atomic<bool> give_up_{false};
  // Written by the thread, read after the join.
  bool complete_ = false;
  int64_t count_ = 0;
  bool shown_ = false;
  std::jthread thread_;  // last: starts once everything above is set
};

}  // namespace orikan
