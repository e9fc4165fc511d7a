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

// Whether byte `pos` (1-based) of `text` is the first byte of a double-byte
// character, walking from byte 1: a lead-range byte right after a lead byte
// is that character's second byte.
bool IsLeadByteAt(const ShortText& text, int pos) {
  if (text.size() < pos) return false;
  bool lead = false;
  for (int i = 1; i <= pos; ++i) {
    lead = IsLeadByte(text.At(i)) ? !lead : false;
  }
  return lead;
}

}  // namespace

void Run::CheckLongLines() {
  PrintLine(text::kExistLongLines);
  if (!HasRoomForCopy()) AbortLongLineCheck(text::kDiskFull);

  v.temp_log_path = v.output_directory;
  v.temp_log_path += text::kTempLogName;
  {
    TextFile leftover;
    if (OpenTextFile(leftover, v.temp_log_path, 'r')) {
      leftover.Close();
      DeleteFile(v.temp_log_path);
    }
  }
  if (!OpenTextFile(work_out, v.temp_log_path, OpenMode::kCreateTemp)) {
    AbortLongLineCheck(text::kTempCreateFail);
  }
  if (!OpenTextFile(work_in, v.session_log_path, 'r')) {
    work_out.Close();
    DeleteFile(v.temp_log_path);
    AbortLongLineCheck(v.session_log_path, text::kCannotOpenTail);
  }
  work_in.set_lf_line_ends(v.lf_line_ends);

  // "  long line check           0 /", the total and " lines"; the cursor
  // goes back to just after the "0", the last column of the line number.
  Print(text::kLongLineCheck);
  const ShortText total = FormatNumber(v.scan_line_count, 5);
  Print(total);
  Print(text::kLinesWord);
  MoveBack(2 + total.size() + static_cast<int>(text::kLinesWord.size()));
  counting_console_.Settle();  // before the count's width changes
  v.check_line_width = 5;

  v.check_line_no = 1;
  v.pending_text.Clear();
  while (!work_in.AtEnd()) CopyStep();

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

bool Run::HasRoomForCopy() {
  // Twice the size, compared without forming it: no overflow, and a failed
  // query (-1) never passes.
  const int64_t free_space = env.FreeSpace(v.output_directory);
  const int64_t size = FileSizeOf(v.session_log_path);
  return free_space > size && free_space - size > size;
}

Run::PieceKind Run::ReadPiece() {
  const int key = PollKey();
  if (key == kKeyEsc || key == kKeyCtrlC) StopPrePassByKey(work_in, &work_out);

  PieceKind kind;
  if (work_in.AtLineEnd()) {
    work_in.ConsumeLineEnd();
    ++v.check_line_no;
    kind = PieceKind::kLineEnd;
  } else {
    ShortText& piece = v.current_line;
    piece.set_size(work_in.ReadPiece(piece.mutable_data(), ShortText::kMax));
    kind = work_in.AtLineEnd() ? PieceKind::kLastPiece : PieceKind::kMorePieces;
  }

  // A piece leaves the line number as it is; rewriting the same value would
  // change nothing on the console, so only a new value is written.
  if (!v.ignore_edition_no && v.check_line_no != check_line_shown.value) {
    counting_console_.ShowCountSoon(v.check_line_no, check_line_shown,
                                    v.check_line_width);
  }
  return kind;
}

void Run::CopyStep() {
  if (work_in.AtEnd()) return;
  switch (ReadPiece()) {
    case PieceKind::kLineEnd:
      work_out.Write("\r\n");
      v.pending_text.Clear();
      break;
    case PieceKind::kLastPiece:
      // The line end follows with the next step's kLineEnd.
      if (v.pending_text.empty()) {
        work_out.Write(v.current_line);
      } else if (v.pending_text.size() + v.current_line.size() <=
                 ShortText::kMax) {
        work_out.Write(v.pending_text);
        work_out.Write(v.current_line);
      } else {
        work_out.Write(JoinAndWrap(v.pending_text, v.current_line));
      }
      v.pending_text.Clear();
      break;
    case PieceKind::kMorePieces:
      v.pending_text = JoinAndWrap(v.pending_text, v.current_line);
      break;
  }
}

ShortText Run::JoinAndWrap(const ShortText& pending, const ShortText& piece) {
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

void Run::WrapOut(ShortText& text) {
  while (text.size() > kWrapWidth) {
    const int n = IsLeadByteAt(text, kWrapWidth) ? kWrapWidth - 1 : kWrapWidth;
    work_out.WriteLine(text.Sub(1, n));
    text.Delete(1, n);
  }
}

void Run::AbortLongLineCheck(std::string_view message, std::string_view tail) {
  EndLine();
  BeginStopMessage();
  Print(message);
  PrintLine(tail);
  PrintLine(text::kAbortLine);
  HitAnyKey(kEndCode);
  throw RunStop{RunStop::kStopped, 0, {}};  // not reached: HitAnyKey throws
}

}  // namespace orikan
