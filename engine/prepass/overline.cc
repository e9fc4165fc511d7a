// The long-line check: when the SIG scan met lines longer than 255 bytes,
// the session log is copied to "$orklog$.log" with every such line broken
// into lines of 80 bytes (79 where a double-byte character would be split),
// and the main pass reads the copy. No byte is added or lost.
#include "engine/prepass/overline.h"


#include "engine/core/run.h"
#include "engine/core/counter.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_prepass.h"

namespace orikan {

namespace {

constexpr int kWrapWidth = 80;
constexpr int kJoinBytes = 81;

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

enum class PieceKind { kLineEnd, kLastPiece, kMorePieces };

// What the copy writes for each piece of the log read: lines of at most
// 255 bytes as they are, longer ones broken into lines of 80 bytes (79
// where a double-byte character would be split), every line end as CR LF.
class WrappedCopy {
 public:
  explicit WrappedCopy(TextFile& out) : out_(out) {}
  // `piece` is the piece just read (unused for kLineEnd).
  void Take(PieceKind kind, const ShortText& piece);

 private:
  ShortText JoinAndWrap(const ShortText& pending, const ShortText& piece);
  void WrapOut(ShortText& text);

  TextFile& out_;
  ShortText pending_text_;  // an over-long line's unwritten rest
};

void WrappedCopy::Take(PieceKind kind, const ShortText& piece) {
  switch (kind) {
    case PieceKind::kLineEnd:
      out_.Write("\r\n");
      pending_text_.Clear();
      break;
    case PieceKind::kLastPiece:
      // The line end follows with the next step's kLineEnd.
      if (pending_text_.empty()) {
        out_.Write(piece);
      } else if (pending_text_.size() + piece.size() <= ShortText::kMax) {
        out_.Write(pending_text_);
        out_.Write(piece);
      } else {
        out_.Write(JoinAndWrap(pending_text_, piece));
      }
      pending_text_.Clear();
      break;
    case PieceKind::kMorePieces:
      pending_text_ = JoinAndWrap(pending_text_, piece);
      break;
  }
}

ShortText WrappedCopy::JoinAndWrap(const ShortText& pending,
                                   const ShortText& piece) {
  // Each piece is joined to the rest of the one before it before cutting,
  // so a double-byte character across two pieces stays whole. No text here
  // passes 255 bytes: at most 80 + 81, then 80 + 174.
  ShortText a = pending;
  WrapOut(a);
  a += piece.Sub(1, kJoinBytes);
  std::string_view rest = piece.Sub(kJoinBytes + 1);
  WrapOut(a);
  ShortText b = a;
  b += rest;
  WrapOut(b);
  return b;
}

void WrappedCopy::WrapOut(ShortText& text) {
  while (text.size() > kWrapWidth) {
    // Byte kWrapWidth (1-based) starting a character: the piece ends before.
    const int n =
        sjis::LeadByteAt(text, kWrapWidth - 1) ? kWrapWidth - 1 : kWrapWidth;
    out_.WriteLine(text.Sub(1, n));
    text.Delete(1, n);
  }
}

// One piece of the line being read (or its line end) from `in`, into
// `piece`.
PieceKind ReadCopyPiece(TextFile& in, ShortText& piece) {
  if (in.AtLineEnd()) {
    in.ConsumeLineEnd();
    return PieceKind::kLineEnd;
  }
  piece.set_size(in.ReadPiece(piece.mutable_data(), ShortText::kMax));
  return in.AtLineEnd() ? PieceKind::kLastPiece : PieceKind::kMorePieces;
}

// The check's steps, from the open work_in to the open work_out, one piece
// of a line at a time, with a key poll and the line number shown at each;
// the line number shown counts the lines read.
class LongLineCopy {
 public:
  explicit LongLineCopy(Run& run)
      : run_(run), v(run.v), work_in(run.work_in), work_out(run.work_out),
        copy_(run.work_out) {}
  // A line number held back is written while its field still exists, also
  // when a stop unwinds past the copy.
  ~LongLineCopy() { run_.counting_console_.Settle(); }
  LongLineCopy(const LongLineCopy&) = delete;
  LongLineCopy& operator=(const LongLineCopy&) = delete;

  void CopyStep();

 private:
  Run& run_;
  Vars& v;
  TextFile& work_in;
  TextFile& work_out;
  WrappedCopy copy_;
  int64_t check_line_no_ = 1;  // the line being copied
  CounterField line_no_shown_;  // that number as last written
};

void LongLineCopy::CopyStep() {
  if (work_in.AtEnd()) return;
  const int key = run_.PollKey();
  if (key == kKeyEsc || key == kKeyCtrlC)
    run_.StopPrePassByKey(work_in, &work_out);

  const PieceKind kind = ReadCopyPiece(work_in, v.current_line);
  if (kind == PieceKind::kLineEnd) ++check_line_no_;

  // A piece leaves the line number as it is; rewriting the same value would
  // change nothing on the console, so only a new value is written.
  if (!v.ignore_edition_no && check_line_no_ != line_no_shown_.value) {
    run_.counting_console_.ShowCountSoon(check_line_no_, line_no_shown_);
  }
  copy_.Take(kind, v.current_line);
}

// Whether some line read from `in` is longer than 255 bytes, as the SIG
// scan measures lines.
bool HasLongLines(TextFile& in) {
  bool line_end = false;
  while (!in.AtEnd()) {
    if (in.SkipLine(&line_end) > ShortText::kMax) return true;
  }
  return false;
}

// The check's steps when the copy was made ahead: the same key polls and
// line numbers as LongLineCopy, from the lines' lengths alone. A line of
// n > 0 bytes is read in ceil(n / 255) pieces, a step each, and its line
// end is one more step, the one that moves the line number on.
class LongLineSteps {
 public:
  explicit LongLineSteps(Run& run) : run_(run), work_in(run.work_in) {}
  ~LongLineSteps() { run_.counting_console_.Settle(); }
  LongLineSteps(const LongLineSteps&) = delete;
  LongLineSteps& operator=(const LongLineSteps&) = delete;

  void TakeAll() {
    LinesAhead* const ahead = run_.lines_ahead.get();
    bool line_end = false;
    while (ahead ? !ahead->AtEnd() : !work_in.AtEnd()) {
      const int64_t length =
          ahead ? ahead->TakeLength(&line_end) : work_in.SkipLine(&line_end);
      for (int64_t p = 0; p < length; p += ShortText::kMax) {
        Poll();
        // A piece leaves the line number as it is: only the very first
        // step has a number to show (the count held back, if any, is
        // already the right one).
        if (line_no_shown_.value < 0) Show();
      }
      if (!line_end) break;  // the input ended in the line
      Poll();
      ++check_line_no_;
      Show();
    }
  }

 private:
  // A step's key poll and its line number, as LongLineCopy::CopyStep.
  void Poll() {
    const int key = run_.PollKey();
    if (key == kKeyEsc || key == kKeyCtrlC)
      run_.StopPrePassByKey(run_.work_in, nullptr);
  }
  void Show() {
    if (!run_.v.ignore_edition_no && check_line_no_ != line_no_shown_.value)
      run_.counting_console_.ShowCountSoon(check_line_no_, line_no_shown_);
  }

  Run& run_;
  TextFile& work_in;
  int64_t check_line_no_ = 1;
  CounterField line_no_shown_;
};

}  // namespace

// ----- the copy made ahead -----

std::unique_ptr<LongLineCopyAhead> LongLineCopyAhead::Start(Env& env,
                                                            Job job) {
  if (!env.ThreadSafe()) return nullptr;
  const size_t slash = job.copy_path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? std::string() : job.copy_path.substr(0, slash + 1);
  int error = 0;
  std::unique_ptr<File> copy = env.OpenNameless(dir, &error);
  if (!copy) return nullptr;
  std::unique_ptr<LongLineCopyAhead> ahead(
      new LongLineCopyAhead(env, std::move(job), std::move(copy)));
  if (!ahead->worker_.Start(env, [a = ahead.get()](std::stop_token stop) {
        return a->Work(stop);
      }))
    return nullptr;
  return ahead;
}

bool LongLineCopyAhead::Finish() { return worker_.Finish(); }

bool LongLineCopyAhead::Adopt() {
  int error = 0;
  if (!copy_ || !copy_->Link(job_.copy_path, &error)) return false;
  std::unique_ptr<File> copy = std::move(copy_);
  return copy->Close();
}

bool LongLineCopyAhead::Work(std::stop_token stop) {
  TextFile in;
  TextFile out;
  try {
    if (!in.Open(env_, job_.log_path, OpenMode::kRead)) return false;
    in.set_lf_line_ends(job_.lf_line_ends);
    if (!HasLongLines(in)) return false;  // the copy would not be wanted
    in.Close();
    if (!in.Open(env_, job_.log_path, OpenMode::kRead)) return false;
    in.set_lf_line_ends(job_.lf_line_ends);
    out.Adopt(std::move(copy_), job_.copy_path, OpenMode::kCreateTemp);
    WrappedCopy copy(out);
    ShortText piece;
    unsigned lines = 0;
    while (!in.AtEnd()) {
      if ((++lines & 0xFFF) == 0 && stop.stop_requested()) return false;
      // A line of at most 255 bytes is copied as it is, with CR LF: what
      // its piece and its line end give. Others go piece by piece.
      std::string_view line;
      if (in.TakeShortLine(&line)) {
        out.WriteLine(line);
        continue;
      }
      PieceKind kind;
      do {
        kind = ReadCopyPiece(in, piece);
        copy.Take(kind, piece);
      } while (kind != PieceKind::kLineEnd && !in.AtEnd());
    }
    in.Close();
    copy_ = out.Release();  // flushed, and kept open to be named
    return copy_ != nullptr;
  } catch (const IoFailure&) {
    // The check makes the copy itself and meets the failure there.
    return false;
  }
}

void Run::StartLongLineCopyAhead() {
  // Only where the check would find room for the copy now: the copy made
  // ahead must not be what fills the disk.
  if (!HasRoomForCopy(*this)) return;
  LongLineCopyAhead::Job job;
  job.log_path.assign(v.session_log_path);
  job.lf_line_ends = v.lf_line_ends;
  job.copy_path.assign(v.output_directory);
  job.copy_path.append(text::kTempLogName);
  // A leftover that is no plain file is the check's to report.
  int error = 0;
  if (env.EntryExists(job.copy_path) && !env.FileExists(job.copy_path, &error))
    return;
  copy_ahead_ = LongLineCopyAhead::Start(env, std::move(job));
}

void Run::StopLongLineCopyAhead() { copy_ahead_.reset(); }

void Run::CheckLongLines() {
  PrintLine(text::kExistLongLines);
  if (!copy_ahead_) {
    CheckLongLinesAndCopy();
    return;
  }
  // The copy is being made ahead (there was room for it): the check takes
  // its steps while the copy is finished, and waits for it at the end.
  v.temp_log_path = v.output_directory;
  v.temp_log_path += text::kTempLogName;
  if (!OpenTextFile(work_in, v.session_log_path, OpenMode::kRead)) {
    StopLongLineCopyAhead();
    AbortLongLineCheckAt(*this, v.session_log_path, text::kCannotOpenTail);
  }
  work_in.set_lf_line_ends(v.lf_line_ends);
  StartLinesAhead(work_in, LinesAhead::Kind::kLengths);
  PrintCheckLine();
  {
    LongLineSteps steps(*this);
    steps.TakeAll();
  }
  StopLinesAhead();
  work_in.Close();
  if (copy_ahead_->Finish() && copy_ahead_->Adopt()) {
    StopLongLineCopyAhead();
    NoteWritten(v.temp_log_path);
    NoteCreated(v.temp_log_path);
  } else {
    // The copy could not be made ahead (a failing disk): it is made here,
    // where the same failure, if it comes again, stops the run.
    StopLongLineCopyAhead();
    OpenCopyFiles();
    WrappedCopy copy(work_out);
    while (!work_in.AtEnd()) {
      const PieceKind kind = ReadCopyPiece(work_in, v.current_line);
      copy.Take(kind, v.current_line);
    }
    work_in.Close();
    work_out.Close();
  }
  UseCopy();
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

void Run::UseCopy() {
  // The copy carries the log's own time, so its separator line dates the
  // session, not the conversion.
  env.CopyModTime(v.session_log_path, v.temp_log_path);
  v.saved_session_log_path = v.session_log_path;
  v.session_log_path = v.temp_log_path;
  EndLine();
  v.current_line.Clear();
}

void Run::OpenCopyFiles() {
  if (!OpenTextFile(work_out, v.temp_log_path, OpenMode::kCreateTemp)) {
    AbortLongLineCheck(*this, text::kTempCreateFail);
  }
  if (!OpenTextFile(work_in, v.session_log_path, OpenMode::kRead)) {
    work_out.Close();
    DeleteFile(v.temp_log_path);
    AbortLongLineCheckAt(*this, v.session_log_path, text::kCannotOpenTail);
  }
  work_in.set_lf_line_ends(v.lf_line_ends);
}

void Run::CheckLongLinesAndCopy() {
  if (!HasRoomForCopy(*this)) AbortLongLineCheck(*this, text::kDiskFull);

  v.temp_log_path = v.output_directory;
  v.temp_log_path += text::kTempLogName;
  {
    TextFile leftover;
    if (OpenTextFile(leftover, v.temp_log_path, OpenMode::kRead)) {
      leftover.Close();
      DeleteFile(v.temp_log_path);
    }
  }
  OpenCopyFiles();
  PrintCheckLine();
  {
    LongLineCopy copy(*this);
    while (!work_in.AtEnd()) copy.CopyStep();
  }
  work_in.Close();
  work_out.Close();
  UseCopy();
}

}  // namespace orikan
