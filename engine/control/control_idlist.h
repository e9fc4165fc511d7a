// Line shapes of the ID listings read from the session log after the main
// pass: the user records of an OLT user list and the header line of a
// board article. Pure tests and field extraction on one line, and the
// listings' records made ahead.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/core/short_text.h"
#include "engine/io/worker.h"
#include "platform/env.h"

namespace orikan {

// The ID listings' records, made while the main pass runs: a Worker reads
// the session log (which nothing else changes during a run) and writes the
// article records and the OLT records, each into a file without a name, as
// the listings would write them into id.lst. The listings, when their turn
// comes, copy them over instead of reading the log again; the console,
// id.lst and every stop stay as without it. Any failure here only means
// the listings read the log themselves.
class IdListingsAhead {
 public:
  struct Job {
    std::string log_path;
    bool lf_line_ends = false;
    bool articles = false;  // make the article records
    bool olt = false;       // make the OLT records
    std::string directory;  // where the files without a name are made
  };
  // Starts the work; null when it cannot be made ahead (no threads, no
  // file without a name). REQUIRES: `env` outlives this.
  static std::unique_ptr<IdListingsAhead> Start(Env& env, Job job);
  ~IdListingsAhead() = default;
  IdListingsAhead(const IdListingsAhead&) = delete;
  IdListingsAhead& operator=(const IdListingsAhead&) = delete;

  // Waits for the work; true when every record asked for is in its file.
  bool Finish();
  // After Finish: the records, from their start; null when they cannot be
  // read back.
  File* ArticleRecords() { return FromStart(articles_.get()); }
  File* OltRecords() { return FromStart(olt_.get()); }
  const Job& job() const { return job_; }

 private:
  IdListingsAhead(Env& env, Job job) : env_(env), job_(std::move(job)) {}
  static File* FromStart(File* file) {
    return file != nullptr && file->Rewind() ? file : nullptr;
  }
  bool Work(std::stop_token stop);

  Env& env_;
  const Job job_;
  std::unique_ptr<File> articles_;  // the thread's until the join
  std::unique_ptr<File> olt_;
  Worker worker_;  // last: stopped before the rest goes
};

// An OLT user list line of one record (38 bytes) or two side by side (78
// bytes, the second at byte 41): "ID______ [..:...:...........]【漢字】" or
// with "カナ". Only the first record is checked.
bool IsOltUserRecordLine(std::string_view line);

// The line without a leading "★タイトル " when it has one.
std::string_view StripArticleTitlePrefix(std::string_view line);

// An article header, "(ID______)  yy/mm/dd  hh:mm  (nnn)", 34 bytes.
// REQUIRES: the title prefix is already stripped.
bool IsArticleHeaderLine(std::string_view line);

// The name of an article's author from the line after its header: the text
// after the last full-width space (or, without one, after the last space),
// trimmed at both ends; "?" when the line holds no space of either kind.
ShortText ArticleAuthorName(const ShortText& line);

}  // namespace orikan
