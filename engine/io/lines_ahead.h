// LinesAhead: a pass's lines, read from its input (the session log or its
// rewritten copy) on a thread of their own while the pass works on the
// lines before them. The pass takes them in order, each as its own reader
// would have read it (see Kind). A read failure reaches the pass where its
// reader would have met it: after the last whole line read before it.
//
// Memory stays flat: a ring of a few fixed pieces, the thread waiting while
// all are full.
//
// The SIG scan's lines, which hold no state from one line to the next
// beyond a few lines' window, can be read by several threads at once: a
// large log is cut at line starts into parts (lanes), the first read into
// the ring, each later one into a file without a name (its spill), and the
// scan takes the lanes' lines one lane after the other, as one reader
// would have read them.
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
#include "engine/io/slice_file.h"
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
  // Of a candidate: the scan only counts the lines after it up to the
  // prompt, looking at none of their bytes (a menu it measures).
  virtual bool CountsMenu(std::string_view /*line*/) const { return false; }
};

// A line as the SIG scan reads it (LinesAhead::TakeScanned and the scan's
// own reading alike).
struct ScannedLine {
  // Read ahead, lines the scan only counts come as runs of several lines:
  // their count here, in `first` the sum of their first pieces' sizes
  // (each with a line end, none a candidate), and in `sizes` each one's
  // (valid until the next line is taken).
  int lines = 1;
  const uint8_t* sizes = nullptr;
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
    // for a candidate and the lines a forum menu after it can fill. The
    // lines from a candidate to the next prompt (a menu the scan counts),
    // long lines and a last line without a line end come one by one; the
    // other lines in runs.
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
  //
  // How kScanned may cut its reading into lanes: a file that can say its
  // size and be read at an offset (File::ReadAt) is read in up to
  // env.Processors() lanes (at most kMostLanes) of at least `lane_bytes`
  // each: the scan itself, taking their records, keeps a processor little
  // busy. Every lane after the first keeps its records in a file without a
  // name in `spill_dir` until the pass gets there, so that all lanes are
  // read at once while memory stays flat.
  struct Split {
    std::string_view spill_dir;
    int64_t lane_bytes = kLaneBytes;
  };
  static constexpr int64_t kLaneBytes = 16 << 20;
  static constexpr int kMostLanes = 3;

  // `split`: null, or kScanned's lanes (see Split).
  static std::unique_ptr<LinesAhead> Start(Env& env,
                                           std::unique_ptr<File> file,
                                           std::string_view name,
                                           bool lf_line_ends, Kind kind,
                                           MainLines main_lines = {},
                                           const ScanLineTests* scan_tests = nullptr,
                                           const Split* split = nullptr);
  // How many lanes the scan's lines are read in (1: not cut).
  int lanes() const { return static_cast<int>(lanes_.size()); }
  // Stops the Workers and closes the file.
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
    const auto flags = static_cast<uint8_t>(*at_++);
    if ((flags & kRunFlag) != 0) {
      uint16_t lines;
      uint32_t first;
      std::memcpy(&lines, at_, sizeof lines);
      std::memcpy(&first, at_ + sizeof lines, sizeof first);
      at_ += sizeof lines + sizeof first;
      got.lines = lines;
      got.first = static_cast<int>(first);
      got.sizes = reinterpret_cast<const uint8_t*>(at_);
      at_ += lines;
      line.Clear();
      return got;
    }
    got.first = static_cast<uint8_t>(*at_++);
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
  // A run of scanned lines: the flags byte, the count in 2 bytes, the sum
  // of their sizes in 4, then each one's size in a byte; at most
  // kMostRunLines lines, so that the scan's counts on the console still
  // move on smoothly.
  static constexpr int kMostRunLines = 1024;
  static constexpr size_t kRunRecord = 1 + 2 + 4 + kMostRunLines;
  // The longest record (a scanned line's two bytes, a size byte and 255
  // bytes, after the run it ends), the bytes ShortText::AssignPadded may
  // read past it, and a run left to close the piece: the room a piece
  // keeps after its last record.
  static constexpr size_t kLongestRecord =
      kRunRecord + 3 + 255 + ShortText::kPadding + kRunRecord;
  // A length record: one byte below this for a line with its line end,
  // otherwise this byte, the line-end flag and the length in 8 bytes.
  static constexpr uint8_t kLongLength = 255;
  // The flags byte of a scanned line's record.
  static constexpr uint8_t kLongLineFlag = 1;
  static constexpr uint8_t kNoLineEndFlag = 2;
  static constexpr uint8_t kCandidateFlag = 4;
  static constexpr uint8_t kPromptFlag = 8;
  static constexpr uint8_t kBytesFlag = 16;  // the last piece follows
  static constexpr uint8_t kRunFlag = 32;    // a run of lines
  struct Piece {
    std::vector<char> bytes;
    size_t size = 0;
    bool last = false;                 // nothing follows it in its lane
    bool next_lane = false;  // last, and the next lane's lines follow it
    std::optional<IoFailure> failure;  // why nothing follows, if it failed
  };
  // One thread's reading: its input (the whole file, or a slice of it that
  // starts at a line start) and its ring, or for a lane that spills, the
  // file its pieces go to.
  struct Lane {
    Lane(std::unique_ptr<File> file, std::string_view name, bool lf_line_ends,
         MainLines lines, const SliceFile* part, std::unique_ptr<File> spill);
    // A ring; a lane that spills fills only the first piece, over and over.
    std::array<Piece, kPieces> pieces;
    const std::unique_ptr<TextFile> in;
    const SliceFile* const slice;  // null: `in` reads the whole file
    MainLines main_lines;  // kCleaned: the thread's reader
    int window = 0;  // kScanned: lines still to hold their bytes
    bool to_prompt = false;  // kScanned: lines come one by one to a prompt
    bool after_title = false;  // kScanned: the line before was a title
    int window_before = 0;  // kScanned: the window before that title's
    int run_lines = 0;       // kScanned: the run being gathered, its sizes
    uint8_t run_sizes[kMostRunLines];
    ShortText line;  // the thread's line being read
    // Pieces filled and pieces given back, counted since the start (they
    // differ by at most kPieces; unsigned wrap-around keeps the difference).
    WakeCounter filled;
    WakeCounter taken;
    // A lane that spills: its file, and the pieces written there, as the
    // count times 2, plus 1 once the thread has ended (after its last
    // piece, or after a write that failed, whose piece stays in pieces[0]).
    const std::unique_ptr<File> spill;
    WakeCounter spilled;
    std::optional<IoFailure> failure;  // what ended the last piece
    // The pass's side of a lane that spills: the piece it reads, and
    // whether it reads the lane itself (its thread could not go on).
    uint32_t next = 0;
    int64_t read_at = 0;
    bool by_pass = false;
    Worker worker;  // last: stopped before the rest goes
  };
  // A piece in a spill: this header, then kPieceBytes of records.
  struct SpillHeader {
    uint32_t size;
    uint8_t last;
    uint8_t next_lane;
    uint8_t unused[2];
  };

  // Whether a pass waiting for pieces of `lane` may wake: half the ring is
  // filled for it, or the last piece is.
  static bool ReadyToTake(const Lane& lane, uint32_t filled, uint32_t taken);
  // Give back the piece read to its end and take up the next one: true
  // when it holds a line, false at the end.
  bool NextPiece();
  // Everything the thread works with is made before it starts, so that it
  // allocates nothing.
  static std::array<Piece, kPieces> MakePieces(bool ring);
  LinesAhead(Kind kind, const ScanLineTests* scan_tests)
      : kind_(kind), scan_tests_(scan_tests) {}
  // Where the lanes of a file of `size` bytes begin: 0, then line starts;
  // one entry when it is not cut.
  static std::vector<int64_t> LaneStarts(File& file, int64_t size, int lanes,
                                         char line_end);
  void Work(Lane& lane, std::stop_token stop);
  // A lane that spills: every piece to its file, none waited for.
  void WorkSpilling(Lane& lane, std::stop_token stop);
  // The pass's side: the next piece of a ring, waited for.
  const Piece& NextRingPiece(Lane& lane);
  // The next piece of a lane that spills: read back, or when its thread
  // could not write it, the thread's own piece, after which the pass fills
  // the lane's pieces itself. A spill that cannot be read back throws.
  const Piece& NextSpilledPiece(Lane& lane);
  // The thread's side: fill one piece with records of kind_; false when
  // it is the last.
  bool Fill(Lane& lane, Piece& piece);
  // One line's record at `out`; returns its size.
  size_t PutCleaned(Lane& lane, char* out);
  size_t PutScanned(Lane& lane, char* out);
  // The run gathered so far, if any, as a record at `out`; its size.
  static size_t PutRun(Lane& lane, char* out);
  size_t PutLength(Lane& lane, char* out);

  const Kind kind_;
  const ScanLineTests* const scan_tests_;  // kScanned
  // The file the lanes' slices read; kept until the lanes are gone.
  std::unique_ptr<File> shared_;
  std::vector<std::unique_ptr<Lane>> lanes_;  // each stops its thread first
  Piece read_back_;  // a spilled piece read back
  std::string name_;  // the file's name, for a failure to read a spill

  // The pass's side.
  size_t lane_ = 0;  // the lane being read
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool holding_ = false;  // a piece is being read
  const Piece* held_ = nullptr;  // that piece
  bool done_ = false;     // the last piece was read
};

}  // namespace orikan
