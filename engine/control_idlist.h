// Line shapes of the ID listings read from the session log after the main
// pass: the user records of an OLT user list and the header line of a
// board article. Pure tests and field extraction on one line, and the name
// of the listings' temporary file.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "engine/short_text.h"
#include "platform/env.h"

namespace orikan {

// The temporary file in the output directory where the OLT records of a
// run with both listings wait for the article records to be written.
inline constexpr std::string_view kHeldOltIdsName = "$idlist$.$$$";
// The temporary files of the listings made ahead (IdListingsAhead).
inline constexpr std::string_view kAheadArticleIdsName = "$idart$.$$$";
inline constexpr std::string_view kAheadOltIdsName = "$idolt$.$$$";

// The ID listings' records, made while the main pass runs: a thread of its
// own reads the session log (which nothing else changes during a run) and
// writes the article records and the OLT records, each into its own
// temporary file, as the listings would write them into id.lst. The
// listings, when their turn comes, copy them over instead of reading the
// log again; the console, id.lst and every stop stay as without it. Any
// failure here only means the listings read the log themselves.
class IdListingsAhead {
 public:
  struct Job {
    std::string log_path;
    bool lf_line_ends = false;
    bool articles = false;     // make the article records
    bool olt = false;          // make the OLT records
    std::string article_path;  // where they go
    std::string olt_path;
  };
  // Starts the thread. REQUIRES: env.ThreadSafe(); `env` outlives this.
  IdListingsAhead(Env& env, Job job);
  // Ends the thread (asking it to give up first) and removes both files.
  ~IdListingsAhead();
  IdListingsAhead(const IdListingsAhead&) = delete;
  IdListingsAhead& operator=(const IdListingsAhead&) = delete;

  // Waits for the thread; true when every record asked for is in its file.
  bool Finish();
  const Job& job() const { return job_; }

 private:
  void Work();

  Env& env_;
  const Job job_;
  std::atomic<bool> give_up_{false};
  bool complete_ = false;  // written by the thread, read after the join
  std::jthread thread_;    // last: starts once everything above is set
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
