// The long-line check: when the SIG scan met lines longer than 255 bytes,
// every such line is broken into lines of 80 bytes (79 where a double-byte
// character would be split) before the main pass sees it. The lines are
// broken as the main pass reads the log (MainLines), so no rewritten copy
// is written and read back; the check keeps its console line, its key
// polls, its line count and its stops.
#include "engine/core/counter.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_prepass.h"

namespace orikan {

namespace {

// Prints `message` on a new line, the abort line, and stops.
[[noreturn]] void AbortLongLineCheck(Run& run, std::string_view message) {
  run.EndLine();
  run.BeginStopMessage();
  run.PrintLine(message);
  run.PrintLine(text::kAbortLine);
  run.Stop(RunStop::kStopped);
}

// The same for a file that cannot be opened: its path, then `tail`.
[[noreturn]] void AbortLongLineCheckAt(Run& run, std::string_view path,
                                       std::string_view tail) {
  run.EndLine();
  run.BeginStopMessage();
  run.PrintPath(path);
  run.PrintLine(tail);
  run.PrintLine(text::kAbortLine);
  run.Stop(RunStop::kStopped);
}

bool HasRoomForCopy(Run& run) {
  // Twice the size, compared without forming it: no overflow, and a failed
  // query (-1) never passes.
  const int64_t free_space = run.env.FreeSpace(run.v.output_directory);
  const int64_t size = run.FileSizeOf(run.v.session_log_path);
  return free_space > size && free_space - size > size;
}

// The check's steps on the console: a key poll at every step and the line
// number, which counts the line ends read plus one. A line of n > 0 bytes
// is a step for each piece of 255 bytes and one for its line end, the step
// that moves the line number on.
class LongLineSteps {
 public:
  explicit LongLineSteps(Run& run) : run_(run) {}
  // A line number held back is written while its field still exists, also
  // when a stop unwinds past the steps.
  ~LongLineSteps() { run_.counting_console_.Settle(); }
  LongLineSteps(const LongLineSteps&) = delete;
  LongLineSteps& operator=(const LongLineSteps&) = delete;

  // The steps from the SIG scan's count, when it read every line: the
  // first step shows 1, the last the count; the steps between show
  // nothing a finished screen keeps.
  void TakeFromScan() {
    Poll();
    Show();
    check_line_no_ = run_.v.scan_line_count -
                     (run_.v.scan_last_line_end ? 0 : 1);
    Show();
  }

  // The steps from the lines' lengths, read from `in` (the scan stopped at
  // its table's end, so the count is not known).
  void TakeFromLengths(TextFile& in) {
    LinesAhead* const ahead = run_.lines_ahead.get();
    bool line_end = false;
    while (ahead ? !ahead->AtEnd() : !in.AtEnd()) {
      const int64_t length =
          ahead ? ahead->TakeLength(&line_end) : in.SkipLine(&line_end);
      for (int64_t p = 0; p < length; p += ShortText::kMax) {
        Poll();
        // A piece leaves the line number as it is: only the very first
        // step has a number to show.
        if (line_no_shown_.value < 0) Show();
      }
      if (!line_end) break;  // the input ended in the line
      Poll();
      ++check_line_no_;
      Show();
    }
  }

 private:
  void Poll() {
    const int key = run_.PollKey();
    if (key == kKeyEsc || key == kKeyCtrlC) run_.StopPrePassByKey(run_.work_in);
  }
  void Show() {
    if (!run_.v.ignore_edition_no && check_line_no_ != line_no_shown_.value)
      run_.counting_console_.ShowCountSoon(check_line_no_, line_no_shown_);
  }

  Run& run_;
  int64_t check_line_no_ = 1;
  CounterField line_no_shown_;
};

}  // namespace

void Run::CheckLongLines() {
  PrintLine(text::kExistLongLines);
  if (!HasRoomForCopy(*this)) AbortLongLineCheck(*this, text::kDiskFull);

  // The copy's name is made and given up again as the check always did: a
  // leftover of an earlier run is removed, and what stands in the way
  // stops the check as before. No byte of the copy is written.
  v.temp_log_path = v.output_directory;
  v.temp_log_path += text::kTempLogName;
  {
    TextFile leftover;
    if (OpenTextFile(leftover, v.temp_log_path, OpenMode::kRead)) {
      leftover.Close();
      DeleteFile(v.temp_log_path);
    }
  }
  if (!OpenTextFile(work_out, v.temp_log_path, OpenMode::kCreateTemp))
    AbortLongLineCheck(*this, text::kTempCreateFail);
  work_out.Close();
  DeleteFile(v.temp_log_path);
  if (!OpenTextFile(work_in, v.session_log_path, OpenMode::kRead))
    AbortLongLineCheckAt(*this, v.session_log_path, text::kCannotOpenTail);
  work_in.set_lf_line_ends(v.lf_line_ends);

  PrintCheckLine();
  {
    LongLineSteps steps(*this);
    if (v.scan_read_all) {
      steps.TakeFromScan();
    } else {
      StartLinesAhead(work_in, LinesAhead::Kind::kLengths);
      steps.TakeFromLengths(work_in);
      StopLinesAhead();
    }
  }
  work_in.Close();
  EndLine();
  v.current_line.Clear();
}

void Run::PrintCheckLine() {
  // "  long line check           0 /", the total and " lines"; the cursor
  // goes back to just after the "0", the last column of the line number.
  Print(text::kLongLineCheck);
  const ShortText total = FormatNumber(v.scan_line_count, 5);
  Print(total);
  Print(text::kLinesWord);
  MoveBack(2 + total.size() + static_cast<int>(text::kLinesWord.size()));
}

}  // namespace orikan
