// TextFile: a buffered Shift-JIS text file on an Env file, with the session
// log's line model for reading and CR LF lines for writing.
//
// Line model: a line runs to the next CR; the CR and an LF right after it
// are its line end; a lone LF is data (a file read with LF line ends instead
// has the LF as its line end and the CR as data); 0x1A ends the input wherever
// it stands; a last line without a line end is a line. Reads and writes work on
// one buffer per file, no allocation per line.
// A read or write failure throws IoFailure; the run turns it into the
// run-time I/O error report.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/short_text.h"
#include "platform/env.h"

namespace orikan {

class WriteBehind;

// Where a failing operation happened, for "Runtime error %d at %04X:%04X.".
enum IoPlace : int {
  kPlaceRead = 0x0010,
  kPlaceWrite = 0x0020,
  kPlaceClose = 0x0030,
  kPlaceDelete = 0x0040,
  kPlaceRename = 0x0050,
  kPlaceNotOpen = 0x0060,
  kPlaceSync = 0x0070,
  kPlaceExists = 0x0080,  // asking whether a file is there
};

// Thrown by file operations that fail unexpectedly.
struct IoFailure {
  int code;          // the classic I/O error number
  int place;         // an IoPlace
  std::string file;  // the file's name as given (native bytes); may be empty
  int os_error = 0;  // errno of the failing call; 0 when no call reported one
};

// A failure of `code` at `place` on `file`, with errno as it stands now, or
// when no system call set it, the errno that matches `code`.
IoFailure MakeIoFailure(int code, int place, std::string_view file);

// The report "Runtime error <code> at <place>:0000." (ASCII), the one text
// every front end shows for `failure`.
std::string IoFailureReport(const IoFailure& failure);

class TextFile {
 public:
  // The bytes a fill reads at most, and the size of the buffer every
  // TextFile reads and writes through: room past them, so that a line is
  // copied out of it in whole 32-byte steps (ShortText::AssignPadded).
  static constexpr size_t kReadBytes = 64 * 1024;
  static constexpr size_t kBufferBytes = kReadBytes + ShortText::kPadding;

  TextFile() = default;
  ~TextFile();  // flushes and closes quietly: nothing written is lost
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Open `name` in `mode`. True on success; on failure the file stays closed.
  bool Open(Env& env, std::string_view name, OpenMode mode);
  bool is_open() const { return file_ != nullptr; }
  // The Env's I/O number for the last open that failed (see Env::Open); 0
  // once a file is open.
  int open_failure() const { return open_failure_; }
  // Read with LF as the line end, as if every LF were CR LF (a log saved by
  // a Unix tool). Open goes back to CR line ends.
  void set_lf_line_ends(bool on) {
    line_end_ = on ? 0x0A : 0x0D;
    if (end_ > 0) MapLineEnds();
  }
  bool lf_line_ends() const { return line_end_ == 0x0A; }
  const ShortText& name() const { return name_; }
  OpenMode mode() const { return mode_; }  // the mode it was opened in
  const std::string& path() const { return path_; }  // the name, whole
  // Which file is open; false when none is or it cannot say.
  bool Identity(FileId* id) const {
    return file_ != nullptr && file_->Identity(id);
  }

  // --- reading ---
  // No byte is left, or the next byte is 0x1A.
  bool AtEnd() { return pos_ >= end_ && !Fill(); }
  // The input ended at a 0x1A (not at the file's physical end).
  bool ended_at_mark() const { return end_mark_; }
  // The next byte is a line end (CR) or the input is at its end.
  bool AtLineEnd() { return AtEnd() || buf_[pos_] == line_end_; }
  // Consume a CR and an LF right after it (with LF line ends: the LF);
  // nothing at the end of the input.
  void ConsumeLineEnd();
  // Read bytes of the current line up to its end, at most `max` of them,
  // into `out`; returns the count. Does not consume the line end.
  int ReadPiece(char* out, int max);
  // Read the next line: its first 255 bytes, the rest and the line end
  // skipped. REQUIRES: !AtEnd().
  void ReadLine(ShortText& line);
  // When the next line is at most 255 bytes and it and its line end are
  // already buffered: consume both and set *line to the line's bytes (valid
  // until the next read). Otherwise false, and nothing is consumed.
  bool TakeShortLine(std::string_view* line);
  // The same, and in *plain whether the line holds no byte below 0x20 and
  // no '(' (what the line cleaning and the reject notice look for).
  bool TakeShortLine(std::string_view* line, bool* plain) {
    // The usual line, its end within 64 bytes: looked up here, in the
    // map's two blocks from pos_ on (the block after the last is empty).
    if (pos_ >= end_) return false;
    const uint64_t* block = map_.data() + 2 * (pos_ / 64);
    const unsigned shift = pos_ % 64;
    const uint64_t ends = Window(block[0], block[2], shift);
    if (ends == 0) return TakeLongerLine(line, plain);
    const auto at = static_cast<size_t>(std::countr_zero(ends));
    const uint64_t before = (uint64_t{1} << at) - 1;
    *plain = (Window(block[1], block[3], shift) & before) == 0;
    return TakeTo(pos_ + at, line);  // below end_: no bit is set past it
  }
  // Skip the next line and its line end without copying it; returns its
  // length, and in *line_end whether a line end followed it (not so for a
  // last line cut by the end of the input). REQUIRES: !AtEnd().
  int64_t SkipLine(bool* line_end);

  // --- writing ---
  // Hand full buffers to `behind` instead of writing them (see
  // WriteBehind); a flush or a close waits until they are written. Until
  // the next Open or Adopt. `behind` must outlive the file's writes.
  // `last_ticket`: the file's last hand-over to `behind` before it was
  // released (Release, then Adopt), so a failure of it still shows here.
  void set_write_behind(WriteBehind* behind, uint64_t last_ticket = 0) {
    behind_ = behind;
    ticket_ = last_ticket;
  }
  // The last hand-over to the write-behind, kept across Release.
  uint64_t last_ticket() const { return ticket_; }
  void Write(std::string_view bytes);
  void WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
  }
  void WriteLine(const char* line) { WriteLine(std::string_view(line)); }
  // The same for a ShortText, whose bytes can be read past its end: copied
  // in whole 32-byte steps while the buffer has room for them, as Write
  // would have copied it there.
  void WriteLine(const ShortText& line) {
    const auto n = static_cast<size_t>(line.size());
    if (file_ != nullptr && writing_ && pos_ + n + 2 < room_) {
      char* out = buf_.data() + pos_;
      ShortText::CopyPadded(out, line.data(), n);
      out[n] = '\r';
      out[n + 1] = '\n';
      pos_ += n + 2;
      return;
    }
    WriteLine(line.view());
  }

  // Flush and hand the open file over, leaving this TextFile closed, so
  // that Adopt can take it up again without a new open. A flush failure
  // throws IoFailure as Close would, and the file then stays here. Null
  // when the file is not open.
  std::unique_ptr<File> Release();
  // What is buffered goes out now: handed over without waiting, or
  // written. A failure throws IoFailure.
  void HandOverBuffered();
  // An open file handed over with its buffer, what is buffered not yet
  // written (Hold), for Resume to carry on with.
  struct Held {
    std::unique_ptr<File> file;
    std::vector<char> buffer;  // holds its bytes; any buffer when it is none
    size_t buffered = 0;
    int64_t written = 0;   // written()
    uint64_t ticket = 0;   // last_ticket()
  };
  // Hand the open file, written to, over to `held` with its buffer,
  // leaving this TextFile closed: nothing is written, nothing fails. The
  // buffer `held` had takes its place (a first Open or Adopt after it
  // makes one where it was none).
  void Hold(Held& held);
  // Take up the file held in `held` (by Hold), opened under `name` in
  // `mode`, with its buffer and hand-overs as they were; `held` keeps this
  // TextFile's buffer in exchange. REQUIRES: held.file is not null.
  void Resume(Held& held, std::string_view name, OpenMode mode,
              WriteBehind* behind);
  // What `held` buffers goes out to its file, opened under `path`: handed
  // to `behind`, or without one written at once. Quietly: a failure is
  // not looked at; otherwise it throws IoFailure.
  static void HandOver(Held& held, std::string_view path, WriteBehind* behind,
                       bool quietly);
  // Take up `file`, opened under `name` in `mode` (as Open would have left
  // it), with an empty buffer. `at`: the bytes written to it so far, where
  // the caller knows them (a file released with bytes still on their way:
  // written()); otherwise its size for appending, 0 for the other modes.
  // REQUIRES: `file` is not null.
  void Adopt(std::unique_ptr<File> file, std::string_view name, OpenMode mode,
             int64_t at = -1);
  // Writing: the bytes of the file, those handed over but not yet written
  // included, up to what is buffered.
  int64_t written() const { return written_; }

  // Flush and close; a failure throws IoFailure. Closing a closed file is a
  // no-op.
  void Close();
  // Flush what is buffered; a failure throws IoFailure.
  void Flush();
  // The same, ignoring failures (used while a stop unwinds).
  void FlushQuietly();
  // Flush and close, ignoring failures (used while a stop unwinds).
  void CloseQuietly();

 private:
  // Refill the read buffer; false at the physical end or at a 0x1A. The
  // bytes buffered stop before the first 0x1A, so a line's end is found
  // with one search for its line end.
  bool Fill();
  void ReadLineSlowly(ShortText& line);  // ReadLine across buffer fills
  // The first line end at or after buffer position `from`, or end_ when
  // the buffer holds none: looked up in the buffer's map (MapLineEnds), 64
  // bytes at a time from `from` on, so that a line of up to 64 bytes costs
  // no branch that depends on where it lies.
  // The bits of the bytes below 0x20 (the line end left out) and of '('
  // between `from` and the line end found are ORed into *special.
  size_t NextLineEnd(size_t from, uint64_t* special);
  // The 64 bits from bit `shift` of `low` on, `high` after it.
  static uint64_t Window(uint64_t low, uint64_t high, unsigned shift) {
    return (low >> shift) | ((high << 1) << (63 - shift));
  }
  // TakeShortLine for a line whose end is not within 64 bytes.
  bool TakeLongerLine(std::string_view* line, bool* plain);
  // Take the line from pos_ to its line end at `found` (below end_) and
  // the line end; false, taking nothing, for a CR as the buffer's last
  // byte, whose LF may be in the next fill.
  bool TakeTo(size_t found, std::string_view* line) {
    if (line_end_ == 0x0D && found + 1 >= end_) return false;
    *line = std::string_view(buf_.data() + pos_, found - pos_);
    pos_ = found + 1;
    if (line_end_ == 0x0D && buf_[pos_] == 0x0A) ++pos_;
    return true;
  }
  size_t NextLineEnd(size_t from) {
    uint64_t ignored = 0;
    return NextLineEnd(from, &ignored);
  }
  // The block's line ends as bits, and in *special the bits of its other
  // bytes below 0x20 and of its '('.
  uint64_t LineEndMask(size_t block, uint64_t* special) const;
  // Map the buffer's bytes [0, end_) after a fill: for each 64-byte block,
  // its line ends and its marks (LineEndMask), then a block of none.
  void MapLineEnds();
  // Hand what is buffered to behind_, without waiting for it; quietly:
  // also after a failed write.
  void HandOff(bool quietly = false);
  // `n` more bytes went out to the file: where the buffer's next block
  // ends.
  void Passed(size_t n);

  // The failure of an operation on this file, with errno as it stands now
  // (for a file that did not open, the errno of the open).
  IoFailure Failure(int code, int place) const;

  std::unique_ptr<File> file_;
  ShortText name_;
  std::string path_;    // the name last opened or tried, whole
  int open_error_ = 0;  // errno of the last failed open, for a later write
  int open_failure_ = 0;  // its I/O number
  bool writing_ = false;
  OpenMode mode_ = OpenMode::kRead;
  std::vector<char> buf_;
  size_t pos_ = 0;    // reading: next byte; writing: bytes buffered
  size_t end_ = 0;    // reading: bytes in the buffer
  bool eof_ = false;  // nothing more is read: the physical end or a 0x1A
  bool end_mark_ = false;  // it was a 0x1A
  char line_end_ = 0x0D;
  // The map of the buffer's blocks: line ends, then marks, two words a
  // block (made at the first fill, a read file's only other memory).
  std::vector<uint64_t> map_;
  WriteBehind* behind_ = nullptr;
  uint64_t ticket_ = 0;  // the last hand-over to behind_
  // Writing: the bytes of the file before the buffer's (for appending, from
  // the size it had when opened), and the bytes the buffer takes before it
  // goes out: up to the next multiple of kReadBytes in the file, so that
  // the system takes the output in whole, aligned blocks, which costs it
  // far less than blocks that straddle its own.
  int64_t written_ = 0;
  size_t room_ = kReadBytes;
};

// Whether the file `name` holds at least one LF and no CR at all before its
// first 0x1A (nothing after that byte is ever read): a log whose line ends
// went through a Unix tool. Reads up to the first CR, through one fixed
// buffer. A file that cannot be opened or read throws IoFailure.
bool HasLfLineEnds(Env& env, std::string_view name);

}  // namespace orikan
