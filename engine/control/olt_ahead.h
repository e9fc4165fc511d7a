// The OLT talk edition made ahead: while the main pass writes olttmp.$$$,
// a Worker takes every byte written there as it reaches the file and edits
// the talks, writing the edition, and the lines today's log gets from it,
// into files without a name. The edition, when its turn comes, shows the
// same console row, gives the edited file the name olttmp2.$$$ and appends
// those lines to today's log instead of editing the talks itself; files
// and console stay as without it. Any failure here only means the edition
// is made at its turn, as before.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/io/worker.h"
#include "platform/env.h"

namespace orikan {

class OltEditionAhead {
 public:
  struct Job {
    std::string directory;       // where the files without a name are made
    bool today = false;          // keep the lines for today's log
    std::string separator_line;  // the run's separator line
  };
  // Starts the edition on a Worker; null when it cannot be made ahead (no
  // threads, no file without a name). REQUIRES: `env` outlives this.
  static std::unique_ptr<OltEditionAhead> Start(Env& env, Job job);
  // Stops the edition; its files, unless named, leave nothing.
  ~OltEditionAhead();
  OltEditionAhead(const OltEditionAhead&) = delete;
  OltEditionAhead& operator=(const OltEditionAhead&) = delete;

  // The file olttmp.$$$ is opened as, wrapped so that every byte written
  // to it, once written, goes on to the edition; closing it ends the
  // edition's input. REQUIRES: nothing is written to `file` yet. The
  // wrapper may outlive this object (it then passes nothing on).
  std::unique_ptr<File> Tap(std::unique_ptr<File> file);

  // Waits for the edition; true when the edition of everything written to
  // olttmp.$$$ is in its files.
  bool Finish();
  // After Finish: give the edited file the name `path` and close it. False
  // when it cannot be named (the edition is then made at its turn).
  bool NameEdition(std::string_view path);
  // After Finish: the lines for today's log, from their start; null when
  // none were kept.
  File* TodayLines();
  // After Finish: the talk lines the edition counted, and whether it showed
  // its count at all (it shows it from its first step on).
  int64_t count() const { return count_; }
  bool shown() const { return shown_; }

 private:
  class Pipe;
  class TapFile;
  class PipeFile;
  explicit OltEditionAhead(Job job);
  bool Work(std::stop_token stop);

  const Job job_;
  const std::shared_ptr<Pipe> pipe_;
  // The edition's files: the thread's until the join.
  std::unique_ptr<File> edited_;
  std::unique_ptr<File> today_;
  // Written by the thread, read after the join.
  int64_t count_ = 0;
  bool shown_ = false;
  Worker worker_;  // last: stopped before the rest goes
};

}  // namespace orikan
