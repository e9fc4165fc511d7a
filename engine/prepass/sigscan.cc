// The SIG scan: one quick pass over the session log before the main pass.
// It enters every forum title it meets into the title table with its file
// name and menu length, measures the main, mail and OLT menus, counts the
// lines and notices lines longer than 255 bytes.
//
// Trace key: pressing 't' (0x74) during the scan prints "[n]" for every later
// over-long line, n being its line number plus one.
#include "engine/prepass/sigscan.h"

#include <cerrno>

#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_prepass.h"
#include "engine/edition/titles.h"

namespace orikan {

namespace {

constexpr uint8_t kBell = 0x07;
constexpr int kMenuBufferLines = 10;

bool IsFileNameByte(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || IsDigit(b) ||
         b == ' ' || b == ',';
}

// "番号またはコマンド" in the line's first 18 bytes.
bool BeginsWithPrompt(std::string_view line) {
  return BeginsWith(line, text::kCommandPromptStem);
}

// The lines ScanStep acts on, told from the line alone: the main menu,
// mail and OLT titles (entries 0 to 2 of the title table, which the scan
// never changes), the wide OLT title, service titles and the SIG guides.
// Every other line the scan only counts.
class ScanTests : public ScanLineTests {
 public:
  explicit ScanTests(const Vars& v)
      : main_(v.title_table[0]), mail_(v.title_table[1]),
        olt_(v.title_table[2]) {}
  bool Candidate(std::string_view line, bool plain) const override {
    // A service title holds a "(" (coded and boxed titles alike).
    return Is(line, main_) || Is(line, text::kHotlineMenuTitle) ||
           Is(line, mail_) || Is(line, olt_) || Is(line, text::kOltTitleWide) ||
           (!plain && IsServiceTitle(line)) || IsSigGuideTitle(line);
  }
  bool Prompt(std::string_view line) const override {
    return BeginsWithPrompt(line);
  }
  // The titles whose menus CountMenuLines measures (TitleLookup's entries
  // 0 to 2, the hotline menu as the main menu, and the wide OLT title).
  bool CountsMenu(std::string_view line) const override {
    return Is(line, main_) || Is(line, text::kHotlineMenuTitle) ||
           Is(line, mail_) || Is(line, olt_) || Is(line, text::kOltTitleWide);
  }

 private:
  const ShortText main_;
  const ShortText mail_;
  const ShortText olt_;
};

}  // namespace

ShortText SigFileName(std::string_view title) {
  const int open = FindByte(title, '(');
  // The code: after the first "(" up to, not including, the last byte.
  const int first = open + 1;
  const int last = static_cast<int>(title.size()) - 1;
  std::string_view code;
  if (first <= last) code = title.substr(first - 1, last - first + 1);
  if (int p = Find(code, " , ")) code = code.substr(0, p - 1);
  if (int p = FindByte(code, ',')) code = code.substr(0, p - 1);
  if (code.size() > 8) code = code.substr(0, 8);

  ShortText name = code.empty() ? std::string_view("_") : code;
  char* bytes = name.mutable_data();
  for (int i = 0; i < name.size(); ++i) {
    if (!IsFileNameByte(static_cast<uint8_t>(bytes[i]))) bytes[i] = '_';
  }
  name += ".LOG";
  return name;
}

ShortText DisplayTitle(std::string_view title) {
  ShortText t = title;
  if (Contains(t, text::kBoxOpen)) {
    t.Delete(1, static_cast<int>(text::kBoxOpen.size()));
  }
  if (int p = Find(t, text::kBoxCloseStar)) {
    t.Delete(p, static_cast<int>(text::kBoxCloseStar.size()));
  }
  return t;
}

bool IsMenuEnd(std::string_view line, int n) {
  if (n >= kMenuBufferLines) return true;
  return line.size() >= 19 && BeginsWithPrompt(line);
}

void CheckMenuLine(std::string_view line, int k, bool& ok) {
  if (line.empty() || BeginsWithPrompt(line)) return;
  if (static_cast<uint8_t>(line[0]) == kBell) line.remove_prefix(1);
  // A line too short for the item mark fails before any byte is compared.
  if (line.size() < 6) {
    ok = false;
    return;
  }
  const auto b = [&](int pos) { return static_cast<uint8_t>(line[pos - 1]); };
  const bool wide_space = b(1) == 0x81 && b(2) == 0x40;
  const bool number = b(3) == 0x82 && (b(4) == 0x4F + k || b(4) == 0x64);
  const bool period = b(5) == 0x81 && b(6) == 0x44;
  if (!wide_space || !number || !period) ok = false;
}

bool Run::ScanSigs() {
  v.main_menu_counted = false;
  if (!OpenTextFile(work_in, v.session_log_path, OpenMode::kRead)) {
    errno = 0;
    throw MakeIoFailure(kIoFileNotFound, kPlaceRead, v.session_log_path);
  }
  work_in.set_lf_line_ends(v.lf_line_ends);
  scan_tests_ = std::make_unique<ScanTests>(v);
  StartLinesAhead(work_in, LinesAhead::Kind::kScanned);
  const int64_t total = FileSizeOf(v.session_log_path) / 1000 + 1;
  v.byte_count = -1;
  v.scan_line_count = 1;
  v.long_lines_found = false;

  // "･ all sig scanning", then at the tab stop a 5-column running value,
  // " /", the total and " Kbytes"; the running value starts as "0" in the
  // field's last column and the cursor stands right after it.
  Print(text::kAllSigScanning);
  NextTabStop();
  const int field = console.Column();
  Print(text::kScanTotalGap);
  Print(FormatNumber(total, 5));
  Print(text::kKbytes);
  console.SetCursor(field + 4, console.Row());
  Print("0");
  kbytes_field_ = CounterField{FormatCounter(0, 5), 0, 5};
  v.kbytes_shown = 0;

  v.current_line.Clear();
  while (!ScanInputAtEnd() && v.title_count < kMaxTitleCount) ScanStep();
  v.scan_read_all = ScanInputAtEnd();

  for (int i = 3; i <= v.title_count; ++i) {
    v.section_file_name[i] = SigFileName(v.title_table[i]);
  }
  StopLinesAhead();
  work_in.Close();

  if (v.title_count != kMaxTitleCount) {
    counting_console_.Settle();  // the field's width as it is shown
    MoveBack(kbytes_field_.width);
    Print(FormatNumber(total, 5));
  }
  EndLine();

  EndLine();
  for (int i = 3; i <= v.title_count; ++i) {
    Print(text::kForumListNo);
    Print(FormatNumber(i - 2, 2));
    Print("  ");
    const ShortText& name = v.section_file_name[i];
    Print(name);
    for (int pad = name.size(); pad < 12; ++pad) Print(" ");
    NextTabStop();
    PrintLine(DisplayTitle(v.title_table[i]));
  }
  EndLine();

  if (v.title_count == kMaxTitleCount) {
    Print("\n\a");
    PrintLine(text::kScanStopped);
    PrintLine(text::kSigLimitExceeded);
    Print("  ");
    Print(v.section_file_name[3]);
    Print(text::kSigLimitFrom);
    Print(v.section_file_name[kMaxTitleCount]);
    Print(text::kSigLimitUntil);
    Print("\n");
    EndLine();
  }

  v.current_line.Clear();
  return v.long_lines_found;
}

bool Run::ScanInputAtEnd() {
  return lines_ahead ? lines_ahead->AtEnd() : work_in.AtEnd();
}

bool Run::ScanNextLine() {
  const int key = PollKey();
  if (key == kKeyEsc || key == kKeyCtrlC) StopPrePassByKey(work_in);
  if (key == kTraceKey) v.trace_long_lines = true;

  const bool at_end = ScanInputAtEnd();
  if (!at_end) {
    ShortText& line = v.current_line;
    // The line is read piece by piece, at most 255 bytes each; a longer
    // line keeps its last piece, and the bytes counted are the first
    // piece's.
    // Read ahead, only the lines the scan may look at come with their
    // bytes; the others leave the line empty.
    ScannedLine read;
    if (lines_ahead) {
      read = lines_ahead->TakeScanned(line);
      // A run's later lines are polled for as each would have been when
      // read alone; a stop comes after the lines before its poll.
      for (int k = 1; k < read.lines; ++k) {
        const int later = PollKey();
        if (later == kTraceKey) v.trace_long_lines = true;
        if (later != kKeyEsc && later != kKeyCtrlC) continue;
        for (int i = 0; i < k; ++i) v.byte_count += read.sizes[i] + 2;
        v.scan_line_count += k;
        ShowScanKbytes();
        StopPrePassByKey(work_in);
      }
    } else {
      std::string_view last;
      read = LinesAhead::ReadScannedLine(work_in, line.mutable_data(), &last,
                                         *scan_tests_);
      // Taken whole, the line is still in the input's buffer.
      if (last.data() != line.data()) line.AssignPadded(last.data(), last.size());
      line.set_size(static_cast<int>(last.size()));
    }
    scan_candidate_ = read.candidate;
    scan_prompt_ = read.prompt;
    v.scan_last_line_end = read.line_end;
    v.byte_count += read.first + 2 * read.lines;
    v.scan_line_count += read.lines;
    if (read.long_line) {
      if (v.trace_long_lines) {
        EndLine();
        Print("[");
        Print(FormatNumber(v.scan_line_count, 0));
        PrintLine("]");
        v.kbytes_shown = -1;  // the next count goes on the new row
      }
      v.long_lines_found = true;
    }
  }

  ShowScanKbytes();
  return at_end;
}

void Run::ShowScanKbytes() {
  // Rewriting the value the field already shows would change nothing, so
  // the field is written only when the Kbytes value moves on (and may be
  // held back as the line counts are).
  const int64_t kbytes_value = v.byte_count / 1000;
  if (!v.ignore_edition_no && kbytes_value != v.kbytes_shown) {
    counting_console_.ShowCountSoon(kbytes_value, kbytes_field_);
    v.kbytes_shown = kbytes_value;
  }
}

void Run::ScanStep() {
  if (ScanNextLine()) return;
  if (!scan_candidate_) return;  // a line the scan only counts
  const ShortText& line = v.current_line;

  int index = kNoSection;
  if (TitleLookup(line, index, 2)) {
    CountMenuLines(index);
    return;
  }
  if (Is(line, text::kOltTitleWide)) {
    CountMenuLines(2);
    return;
  }

  // A SIG guide is entered again at every visit; other titles only once.
  const bool enter = (IsServiceTitle(line) && !IsKnownTitle(line)) ||
                     IsSigGuideTitle(line);
  if (!enter) return;
  ++v.title_count;
  v.title_table[v.title_count] = line.Sub(1, kTitleMaxBytes);

  if (IsBoxedTitle(line)) {
    v.title_skip_lines[v.title_count] = 0;
    return;
  }
  if (ScanNextLine()) return;  // the entry stays, with no menu to skip
  if (!v.current_line.empty()) {
    --v.title_count;  // no menu follows: not a forum title
    return;
  }
  CheckSigMenu();
}

bool Run::IsKnownTitle(std::string_view line) const {
  int index = kNoSection;
  return IsOltTitleLine(line, v.title_table[2]) ||
         TitleLookup(line, index, v.title_count);
}

void Run::CountMenuLines(int index) {
  if (index == 0) {
    if (v.main_menu_counted) return;
    v.main_menu_counted = true;
  }
  int64_t n = 0;
  do {
    if (!ScanNextLine()) ++n;
    if (scan_prompt_) break;  // the line last read
  } while (!ScanInputAtEnd());
  if (!ScanInputAtEnd()) v.title_skip_lines[index] = n;
}

void Run::CheckSigMenu() {
  ShortText menu[kMenuBufferLines + 1];  // lines 1 to 10
  int n = 0;
  do {
    ++n;
    if (ScanNextLine()) return;  // the entry stays, with no menu to skip
    menu[n] = v.current_line;
  } while (!IsMenuEnd(v.current_line, n));

  // The last two lines (normally an empty line and the prompt) are not
  // checked.
  bool ok = true;
  for (int k = 1; k <= n - 2; ++k) CheckMenuLine(menu[k], k, ok);
  if (ok) {
    v.title_skip_lines[v.title_count] = n + 1;
  } else {
    --v.title_count;
  }
}

void Run::StopPrePassByKey(TextFile& input) {
  EndLine();
  BeginStopMessage();
  PrintLine(text::kAbortLine);
  StopLinesAhead();
  input.Close();
  Stop(RunStop::kUserAbort);
}

}  // namespace orikan
