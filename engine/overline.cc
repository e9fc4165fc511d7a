// The long-line check: when the SIG scan met lines longer than 255 bytes,
// the session log is copied to "$orklog$.log" with every such line broken
// into lines of 80 bytes (79 where a double-byte character would be split),
// and the main pass reads the copy. No byte is added or lost.
#include "engine/run.h"
#include "engine/counter.h"
#include "engine/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_prepass.h"

namespace orikan {

namespace {

constexpr int kWrapWidth = 80;
constexpr int kJoinBytes = 81;

// Prints `message` and `tail` on a new line, the abort line, and stops.
[[noreturn]] void AbortLongLineCheck(Run& run, std::string_view message,
                                     std::string_view tail = {}) {
  run.EndLine();
  run.BeginStopMessage();
  run.Print(message);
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

// The copy itself, from the open work_in to the open work_out, one piece
// of a line at a time; the line number shown counts the lines read.
class LongLineCopy {
 public:
  explicit LongLineCopy(Run& run)
      : run_(run), v(run.v), work_in(run.work_in), work_out(run.work_out) {}
  // A line number held back is written while its field still exists, also
  // when a stop unwinds past the copy.
  ~LongLineCopy() { run_.counting_console_.Settle(); }
  LongLineCopy(const LongLineCopy&) = delete;
  LongLineCopy& operator=(const LongLineCopy&) = delete;

  void CopyStep();

 private:
  enum class PieceKind { kLineEnd, kLastPiece, kMorePieces };
  PieceKind ReadPiece();
  ShortText JoinAndWrap(const ShortText& pending, const ShortText& piece);
  void WrapOut(ShortText& text);

  Run& run_;
  Vars& v;
  TextFile& work_in;
  TextFile& work_out;
  int64_t check_line_no_ = 1;  // the line being copied
  CounterField line_no_shown_;  // that number as last written
  ShortText pending_text_;      // an over-long line's unwritten rest
};

LongLineCopy::PieceKind LongLineCopy::ReadPiece() {
  const int key = run_.PollKey();
  if (key == kKeyEsc || key == kKeyCtrlC)
    run_.StopPrePassByKey(work_in, &work_out);

  PieceKind kind;
  if (work_in.AtLineEnd()) {
    work_in.ConsumeLineEnd();
    ++check_line_no_;
    kind = PieceKind::kLineEnd;
  } else {
    ShortText& piece = v.current_line;
    piece.set_size(work_in.ReadPiece(piece.mutable_data(), ShortText::kMax));
    kind = work_in.AtLineEnd() ? PieceKind::kLastPiece : PieceKind::kMorePieces;
  }

  // A piece leaves the line number as it is; rewriting the same value would
  // change nothing on the console, so only a new value is written.
  if (!v.ignore_edition_no && check_line_no_ != line_no_shown_.value) {
    run_.counting_console_.ShowCountSoon(check_line_no_, line_no_shown_);
  }
  return kind;
}

void LongLineCopy::CopyStep() {
  if (work_in.AtEnd()) return;
  switch (ReadPiece()) {
    case PieceKind::kLineEnd:
      work_out.Write("\r\n");
      pending_text_.Clear();
      break;
    case PieceKind::kLastPiece:
      // The line end follows with the next step's kLineEnd.
      if (pending_text_.empty()) {
        work_out.Write(v.current_line);
      } else if (pending_text_.size() + v.current_line.size() <=
                 ShortText::kMax) {
        work_out.Write(pending_text_);
        work_out.Write(v.current_line);
      } else {
        work_out.Write(JoinAndWrap(pending_text_, v.current_line));
      }
      pending_text_.Clear();
      break;
    case PieceKind::kMorePieces:
      pending_text_ = JoinAndWrap(pending_text_, v.current_line);
      break;
  }
}

ShortText LongLineCopy::JoinAndWrap(const ShortText& pending,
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

void LongLineCopy::WrapOut(ShortText& text) {
  while (text.size() > kWrapWidth) {
    // Byte kWrapWidth (1-based) starting a character: the piece ends before.
    const int n =
        sjis::LeadByteAt(text, kWrapWidth - 1) ? kWrapWidth - 1 : kWrapWidth;
    work_out.WriteLine(text.Sub(1, n));
    text.Delete(1, n);
  }
}

}  // namespace

void Run::CheckLongLines() {
  PrintLine(text::kExistLongLines);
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
  if (!OpenTextFile(work_out, v.temp_log_path, OpenMode::kCreateTemp)) {
    AbortLongLineCheck(*this, text::kTempCreateFail);
  }
  if (!OpenTextFile(work_in, v.session_log_path, OpenMode::kRead)) {
    work_out.Close();
    DeleteFile(v.temp_log_path);
    AbortLongLineCheck(*this, v.session_log_path, text::kCannotOpenTail);
  }
  work_in.set_lf_line_ends(v.lf_line_ends);

  // "  long line check           0 /", the total and " lines"; the cursor
  // goes back to just after the "0", the last column of the line number.
  Print(text::kLongLineCheck);
  const ShortText total = FormatNumber(v.scan_line_count, 5);
  Print(total);
  Print(text::kLinesWord);
  MoveBack(2 + total.size() + static_cast<int>(text::kLinesWord.size()));

  LongLineCopy copy(*this);
  while (!work_in.AtEnd()) copy.CopyStep();

  work_in.Close();
  work_out.Close();
  // The copy carries the log's own time, so its separator line dates the
  // session, not the conversion.
  env.CopyModTime(v.session_log_path, v.temp_log_path);
  v.saved_session_log_path = v.session_log_path;
  v.session_log_path = v.temp_log_path;
  EndLine();
  v.current_line.Clear();
}

}  // namespace orikan
