// LinesAhead: a pass's lines, read from its input (the session log or its
// rewritten copy) on a thread of their own while the pass works on the
// lines before them. The pass takes them in order, each as its own reader
// would have read it (see Kind). A read failure reaches the pass where its
// reader would have met it: after the last whole line read before it.
//
// Memory stays flat: a ring of a few fixed pieces, the thread waiting while
// all are full.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <vector>

#include "engine/core/short_text.h"
#include "engine/io/main_lines.h"
#include "engine/io/text_file.h"
#include "engine/io/wake_counter.h"
#include "engine/io/worker.h"
#include "platform/env.h"

namespace orikan {

// What the SIG scan asks of each line it reads (the line's last piece of
// at most 255 bytes): whether the scan may act on it (a title it looks
// for), and whether it begins with the command prompt. Pure tests, asked
// on the thread that reads the lines.
class ScanLineTests {
 public:
  virtual ~ScanLineTests() = default;
  // `plain`: the line holds no "(" (nor a byte below 0x20).
  virtual bool Candidate(std::string_view line, bool plain) const = 0;
  virtual bool Prompt(std::string_view line) const = 0;
};

// A line as the SIG scan reads it (LinesAhead::TakeScanned and the scan's
// own reading alike).
struct ScannedLine {
  int first = 0;           // the size of its first piece
  bool long_line = false;  // more than one piece
  bool line_end = true;    // a line end followed it
  bool candidate = false;  // ScanLineTests::Candidate
  bool prompt = false;     // ScanLineTests::Prompt
};

class LinesAhead {
 public:
  enum class Kind {
    // The main pass's lines, as MainLines reads them (Take).
    kCleaned,
    // The SIG scan's lines (TakeScanned): what ScannedLine holds, and the
    // last piece of at most 255 bytes only where the scan may look at it:
    // for a candidate and the lines a forum menu after it can fill.
    kScanned,
    // Each line's length, and whether a line end followed it (TakeLength).
    kLengths,
  };

  // Starts reading `file` (opened for reading under `name`, nothing read
  // from it yet) on a Worker; null when `env` allows no threads or none
  // can be had: the pass then reads its input itself. `main_lines`: how
  // kCleaned reads them (its tap is then called on the Worker).
  // `scan_tests`: kScanned's tests, called on the Worker; they must outlive
  // it.
  static std::unique_ptr<LinesAhead> Start(const Env& env,
                                           std::unique_ptr<File> file,
                                           std::string_view name,
                                           bool lf_line_ends, Kind kind,
                                           MainLines main_lines = {},
                                           const ScanLineTests* scan_tests = nullptr);
  // Stops the Worker and closes the file.
  ~LinesAhead();
  LinesAhead(const LinesAhead&) = delete;
  LinesAhead& operator=(const LinesAhead&) = delete;

  // No line is left (TextFile::AtEnd). A read failure throws its IoFailure
  // here, at the line it stopped; after it, the end stays the end.
  bool AtEnd() { return at_ >= end_ && !NextPiece(); }

  // kCleaned: the next line into `line`. REQUIRES: !AtEnd().
  void Take(ShortText& line) {
    const auto size = static_cast<uint8_t>(*at_++);
    line.AssignPadded(at_, size);  // a piece has room past its records
    at_ += size;
  }
  // kCleaned: the next line into `line`; false at the end.
  bool Next(ShortText& line) {
    if (AtEnd()) return false;
    Take(line);
    return true;
  }
  // kScanned: the next line; its last piece into `line` where the record
  // holds it, otherwise `line` is emptied. REQUIRES: !AtEnd().
  ScannedLine TakeScanned(ShortText& line) {
    ScannedLine got;
    got.first = static_cast<uint8_t>(*at_++);
    const auto flags = static_cast<uint8_t>(*at_++);
    got.long_line = (flags & kLongLineFlag) != 0;
    got.line_end = (flags & kNoLineEndFlag) == 0;
    got.candidate = (flags & kCandidateFlag) != 0;
    got.prompt = (flags & kPromptFlag) != 0;
    if ((flags & kBytesFlag) != 0) {
      Take(line);
    } else {
      line.Clear();
    }
    return got;
  }
  // kLengths: the next line's length; in *line_end whether a line end
  // followed it (TextFile::SkipLine). REQUIRES: !AtEnd().
  int64_t TakeLength(bool* line_end) {
    const auto first = static_cast<uint8_t>(*at_++);
    if (first != kLongLength) {
      *line_end = true;
      return first;
    }
    int64_t length;
    *line_end = *at_++ != 0;
    std::memcpy(&length, at_, sizeof length);
    at_ += sizeof length;
    return length;
  }

 private:
  // How the SIG scan reads a line from `in`: piece by piece, at most 255
  // bytes each, the last piece kept in *last: the line in `in`'s buffer
  // (valid until its next read; bytes past it may be read as a ShortText
  // copy reads them) when it was taken whole, otherwise in `piece` (which
  // has room past 255 bytes). `tests` asked of the last piece.
  // REQUIRES: !in.AtEnd().
 public:
  static ScannedLine ReadScannedLine(TextFile& in, char* piece,
                                     std::string_view* last,
                                     const ScanLineTests& tests);
  // The lines after a candidate whose bytes a forum menu check may look
  // at: the empty line after its title and ten menu lines.
  static constexpr int kScanWindow = 11;

 private:
  // A piece of whole records, one a line.
  static constexpr size_t kPieceBytes = 64 * 1024;
  static constexpr uint32_t kPieces = 8;
  // The longest record (a scanned line's two bytes, a size byte and 255
  // bytes) and the bytes ShortText::AssignPadded may read past it: the room
  // a piece keeps after its last record.
  static constexpr size_t kLongestRecord = 3 + 255 + ShortText::kPadding;
  // A length record: one byte below this for a line with its line end,
  // otherwise this byte, the line-end flag and the length in 8 bytes.
  static constexpr uint8_t kLongLength = 255;
  // The flags byte of a scanned line's record.
  static constexpr uint8_t kLongLineFlag = 1;
  static constexpr uint8_t kNoLineEndFlag = 2;
  static constexpr uint8_t kCandidateFlag = 4;
  static constexpr uint8_t kPromptFlag = 8;
  static constexpr uint8_t kBytesFlag = 16;  // the last piece follows
  struct Piece {
    std::vector<char> bytes;
    size_t size = 0;
    bool last = false;                 // nothing follows it
    std::optional<IoFailure> failure;  // why nothing follows, if it failed
  };

  // Whether a pass waiting for pieces may wake: half the ring is filled
  // for it, or the last piece is.
  bool ReadyToTake(uint32_t filled, uint32_t taken) const;
  // Give back the piece read to its end and take up the next one: true
  // when it holds a line, false at the end.
  bool NextPiece();
  // Everything the thread works with is made before it starts, so that it
  // allocates nothing.
  static std::array<Piece, kPieces> MakePieces();
  static std::unique_ptr<TextFile> MakeInput(std::unique_ptr<File> file,
                                             std::string_view name,
                                             bool lf_line_ends);
  LinesAhead(std::unique_ptr<File> file, std::string_view name,
             bool lf_line_ends, Kind kind, MainLines main_lines,
             const ScanLineTests* scan_tests);
  void Work(std::stop_token stop);
  // The thread's side: fill one piece with records of kind_; false when
  // it is the last.
  bool Fill(Piece& piece);
  // One line's record at `out`; returns its size.
  size_t PutCleaned(char* out);
  size_t PutScanned(char* out);
  size_t PutLength(char* out);

  const Kind kind_;
  std::array<Piece, kPieces> pieces_;
  const std::unique_ptr<TextFile> in_;
  MainLines main_lines_;  // kCleaned: the thread's reader
  const ScanLineTests* const scan_tests_;  // kScanned
  int window_ = 0;  // kScanned: lines still to hold their bytes
  ShortText line_;  // the thread's line being read
  // Pieces filled and pieces given back, counted since the start (they
  // differ by at most kPieces; unsigned wrap-around keeps the difference).
  WakeCounter filled_;
  WakeCounter taken_;

  // The pass's side.
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool holding_ = false;  // a piece is being read (pieces_[taken_ % kPieces])
  bool done_ = false;     // the last piece was read

  Worker worker_;  // last: stopped before the rest goes
};

}  // namespace orikan
