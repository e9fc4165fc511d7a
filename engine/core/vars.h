// The run state: everything one conversion run reads and changes, in one
// object, with the start values of the section tables. Nothing here is
// global; a new Vars is a fresh program start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/short_text.h"

namespace orikan {

class DryRunEnv;

// The six run options as a bit set, bit 0 first.
enum RunFlag : uint16_t {
  kSequentialMode = 1 << 0,
  kIgnoreEditionNo = 1 << 1,
  kNotEditionOltFile = 1 << 2,
  kListArticleIds = 1 << 3,
  kListMailIds = 1 << 4,
  kListOltIds = 1 << 5,
};

// What a front end hands to a run.
struct RunInputs {
  std::string log_file;        // the session log (settings' Logfile)
  std::string output_path;     // RunOutputPath, possibly empty
  std::string today_log;       // RunTodayLog; empty means none
  uint16_t flags = 0;          // RunFlags
  std::string sub_forum_menu_list;  // path of the optional sub-forum menu list
  // The session log keeps its name: no backup is made, and the ID listings
  // read it under its own name.
  bool keep_log = false;
  // Where a completed run puts UTF-8 copies of the files it wrote; empty
  // means none.
  std::string utf8_dir;
  // Where a completed run brings the output folder's static HTML archive up
  // to date; empty means none.
  std::string html_dir;
  // A dry run: the run's Env is this one, which writes nothing, and a
  // completed run ends with the table of what it would have changed
  // (Run::PrintDryRunTable). Null for a real run.
  DryRunEnv* dry_run = nullptr;
  // This run's place among the logs of one call (log_number of log_count,
  // from 1); with more than one, the console names the log before its run.
  int log_number = 1;
  int log_count = 1;
  // Today's log is added to, not made afresh: a later run of the same call.
  bool append_today_log = false;
  // The encoding file names are typed in (the locale's, an iconv name):
  // paths in messages are shown on the console as they read in it.
  std::string name_codeset = "UTF-8";
};

inline constexpr int kTitleEntries = 51;  // indexes 0 to 50
inline constexpr int kMaxTitleCount = 50;
inline constexpr int kTitleMaxBytes = 70;

// Special values of SectionCode besides the table indexes.
inline constexpr int kMainTitleMet = 900;
inline constexpr int kNoSection = -1;

struct Vars {
  Vars();

  // --- line reader ---
  ShortText current_line;
  bool end_of_input = false;
  int64_t line_counter = 1;

  // --- section tables ---
  std::array<ShortText, kTitleEntries> title_table;
  int title_count = 2;
  std::array<int64_t, kTitleEntries> title_skip_lines{};
  std::array<ShortText, kTitleEntries> section_file_name;

  // --- dispatch state ---
  int section_code = 0;
  bool section_done = false;
  int64_t skip_count = 0;
  int sig_olt_origin = kNoSection;

  // --- run setup ---
  bool sequential_mode = false;
  bool ignore_edition_no = false;
  bool not_edition_olt_file = false;
  bool list_article_ids = false;
  bool list_mail_ids = false;
  bool list_olt_ids = false;
  bool today_log_enabled = false;
  ShortText output_directory;
  ShortText session_log_path;
  ShortText backup_log_path;
  ShortText id_list_path;
  ShortText sub_forum_menu_list_path;
  bool has_sub_forum_menu_list = false;
  ShortText separator_line;
  // The session log has no CR at all but LFs: it is read with LF line ends.
  bool lf_line_ends = false;

  // --- pre-passes ---
  int64_t scan_line_count = 1;
  int64_t byte_count = -1;
  bool long_lines_found = false;
  bool main_menu_counted = false;
  bool trace_long_lines = false;
  // The SIG scan read the log to its end, and its last line ended in a line
  // end: what the long-line check's line count comes to without a pass.
  bool scan_read_all = false;
  bool scan_last_line_end = true;
  ShortText temp_log_path;
  int64_t kbytes_shown = -1;  // the Kbytes value last shown, -1 unknown

  bool AnyIdListing() const {
    return list_article_ids || list_mail_ids || list_olt_ids;
  }
};

}  // namespace orikan
