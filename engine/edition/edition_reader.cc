// The line reader of the main pass: reads, cleans and counts the session
// log's lines, keeps the progress count on the console, and is where Esc or
// Ctrl-C stops the run.
#include <cstring>

#include "engine/core/counter.h"
#include "engine/edition/edition_reader.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_log_format.h"

namespace orikan {

namespace {
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kDc1 = 0x11;

bool HasByte(const ShortText& line, uint8_t b) {
  return !line.empty() && std::memchr(line.data(), b, line.size()) != nullptr;
}
}  // namespace

void RemoveBackspaces(ShortText& line) {
  if (!HasByte(line, kBackspace)) return;
  ShortText kept;
  for (;;) {
    int p = FindByte(line, static_cast<char>(kBackspace));
    if (p == 0) break;
    if (p == 1) {
      line.Delete(1, 1);
    } else if (p > 2 && line.At(p + 1) == kBackspace) {
      line.Delete(p - 2, 4);  // a double-byte character erased by two
    } else if (IsLeadByte(line.At(p - 1))) {
      kept.Append(line.Sub(1, p));
      line.Delete(1, p);
    } else {
      line.Delete(p - 1, 2);
    }
  }
  kept.Append(line.view());
  line = kept;
}

void RemoveControlByte(ShortText& line, uint8_t b) {
  if (!HasByte(line, b)) return;
  ShortText kept;
  for (;;) {
    int p = FindByte(line, static_cast<char>(b));
    if (p == 0) break;
    if (p == 1 || !IsLeadByte(line.At(p - 1))) {
      line.Delete(p, 1);
    } else if (p > 2 && IsLeadByte(line.At(p - 2)) &&
               IsTrailByte(line.At(p - 1))) {
      line.Delete(p, 1);
    } else {
      kept.Append(line.Sub(1, p));
      line.Delete(1, p);
    }
  }
  kept.Append(line.view());
  line = kept;
}

namespace {
// Whether the line holds any byte that one of the cleaning steps acts on;
// one pass instead of three searches for the usual clean line.
// Eight bytes at a time: a word with no byte below 0x20 (the usual case,
// since Shift-JIS bytes and ASCII text are all above it) is passed whole.
bool HasDebris(std::string_view line) {
  constexpr uint32_t kDebris = (1u << kBackspace) | (1u << kBell) | (1u << kDc1);
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto* p = reinterpret_cast<const uint8_t*>(line.data());
  const int size = line.size();
  int i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    // Some byte below 0x20 makes its high bit set here (with no false
    // negatives; a false positive only sends the word to the byte loop).
    if (((word - 0x20 * kOnes) & ~word & kHigh) == 0) continue;
    for (int k = i; k < i + 8; ++k)
      if (p[k] < 32 && ((kDebris >> p[k]) & 1u)) return true;
  }
  for (; i < size; ++i)
    if (p[i] < 32 && ((kDebris >> p[i]) & 1u)) return true;
  return false;
}
}  // namespace

bool MayNeedCleaning(std::string_view line) {
  return HasDebris(line) || (line.size() >= text::kRejectNotice.size() &&
                             Find(line, text::kRejectNotice) != 0);
}

void CleanLine(ShortText& line) {
  if (!HasDebris(line.view())) return;
  RemoveBackspaces(line);
  RemoveControlByte(line, kBell);
  RemoveControlByte(line, kDc1);
}

void RemoveRejectNotice(ShortText& line) {
  if (line.size() < static_cast<int>(text::kRejectNotice.size())) return;
  int p = Find(line, text::kRejectNotice);
  if (p) line.Delete(p, static_cast<int>(text::kRejectNotice.size()));
}

void Run::ReadLines(int64_t n) {
  int key = PollKey();
  if (key == kKeyEsc || key == kKeyCtrlC) StopByKey();
  for (int64_t i = 0; i < n; ++i) {
    if (!NextInputLine(v.current_line)) {
      v.end_of_input = true;
      main_pass_at_end_ = true;
      break;  // further attempts would change nothing
    }
    ++v.line_counter;
  }
  UpdateLineCounter();
}

inline bool Run::NextInputLine(ShortText& line) {
  if (lines_ahead) return lines_ahead->Next(line);
  if (main_lines_.AtEnd(input_file)) return false;
  main_lines_.Read(input_file, line);
  return true;
}

void Run::ReadRestForIdRecords() {
  // A main pass that ended at a logout (no sequential mode) left the rest
  // of the log unread: its lines still go through the reader, for the ID
  // listings' records only, so the listings need no pass of their own. A
  // stop asked for or a read failure on the way leaves the listings to
  // read the log at their turn, where they meet it as before.
  if (!ids_tap_ || main_pass_at_end_) return;
  ShortText rest;
  try {
    for (unsigned n = 1;; ++n) {
      if ((n & 0xFFF) == 0 && console.StopRequested()) return;
      if (!NextInputLine(rest)) break;
    }
  } catch (const IoFailure&) {
    return;
  }
  main_pass_at_end_ = true;
}

void Run::UpdateLineCounter() {
  if (v.ignore_edition_no) return;
  counting_console_.ShowCountSoon(v.line_counter, line_counter_field_);
}

ShortText Run::ProgressText() {
  ShortText t = FormatNumber(v.line_counter, 5);
  t += " /";
  t += FormatNumber(v.scan_line_count, 5);
  t += " lines";
  return t;
}

void Run::StartProgressCount() {
  counting_console_.Settle();  // before the count's width changes
  ShortText t = ProgressText();
  Print(t);
  line_counter_field_.width = FormatNumber(v.line_counter, 5).size();
  MoveBack(t.size() - line_counter_field_.width);
}

void Run::PlaceAfterCounterAt24() {
  counting_console_.Settle();  // before the count's width changes
  line_counter_field_.width = FormatNumber(v.line_counter, 5).size();
  console.SetCursor(24 + line_counter_field_.width, console.Row());
}

void Run::NextTabStop() {
  int column = (console.Column() / 8 + 1) * 8;
  console.SetCursor(column, console.Row());
}

void Run::ChooseLineEnds() {
  if (log_env_.reads_utf8()) PrintLine(text::kUtf8LogNotice);
  v.lf_line_ends = HasLfLineEnds(env, v.session_log_path);
  if (v.lf_line_ends) PrintLine(text::kLfLineEndsNotice);
}

void Run::StopByKey() {
  EndLine();
  BeginStopMessage();
  PrintLine(text::kAbortLine);
  // A forum or plaza file open at this moment keeps what it was given
  // before the small-file check looks at sizes.
  forum_file.Flush();
  plaza_file.Flush();
  CloseSectionFiles();
  RemoveSmallFiles();
  Stop(RunStop::kUserAbort);
}

}  // namespace orikan
