#include "engine/io/lines_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/edition/edition_reader.h"

namespace orikan {

LinesAhead::Lane::Lane(std::unique_ptr<File> file, std::string_view name,
                       bool lf_line_ends, MainLines lines,
                       const SliceFile* part, std::unique_ptr<File> spill_to)
    : pieces(MakePieces(spill_to == nullptr)),
      in(std::make_unique<TextFile>()),
      slice(part),
      main_lines(lines),
      spill(std::move(spill_to)) {
  in->Adopt(std::move(file), name, OpenMode::kRead);
  in->set_lf_line_ends(lf_line_ends);
}

std::unique_ptr<LinesAhead> LinesAhead::Start(Env& env,
                                              std::unique_ptr<File> file,
                                              std::string_view name,
                                              bool lf_line_ends, Kind kind,
                                              MainLines main_lines,
                                              const ScanLineTests* scan_tests,
                                              const Split* split) {
  if (!env.WorksAhead() || !file) return nullptr;
  if (kind == Kind::kScanned && scan_tests == nullptr) return nullptr;
  std::unique_ptr<LinesAhead> ahead(new LinesAhead(kind, scan_tests));
  ahead->name_.assign(name);

  std::vector<int64_t> starts{0};
  std::vector<std::unique_ptr<File>> spills;
  if (kind == Kind::kScanned && split != nullptr && split->lane_bytes > 0) {
    const int64_t size = file->Size();
    const int lanes = static_cast<int>(std::min<int64_t>(
        std::min(env.Processors(), kMostLanes),
        size >= 0 ? size / split->lane_bytes : 0));
    if (lanes > 1) {
      starts = LaneStarts(*file, size, lanes, lf_line_ends ? 0x0A : 0x0D);
    }
    // Each lane after the first needs its spill, one that can be read back
    // at an offset (an empty one reads nothing there); without them, no
    // lanes.
    for (size_t k = 1; k < starts.size(); ++k) {
      int error = 0;
      spills.push_back(env.OpenNameless(split->spill_dir, &error));
      char probe = 0;
      if (!spills.back() || spills.back()->ReadAt(0, &probe, 1) != 0) {
        starts.resize(1);
        spills.clear();
        break;
      }
    }
  }
  if (starts.size() == 1) {
    ahead->lanes_.push_back(std::make_unique<Lane>(
        std::move(file), name, lf_line_ends, main_lines, nullptr, nullptr));
  } else {
    ahead->shared_ = std::move(file);
    ahead->read_back_.bytes.resize(kPieceBytes);
    for (size_t k = 0; k < starts.size(); ++k) {
      const int64_t end = k + 1 < starts.size() ? starts[k + 1] : -1;
      auto slice = std::make_unique<SliceFile>(ahead->shared_.get(), starts[k], end);
      const SliceFile* part = slice.get();
      ahead->lanes_.push_back(std::make_unique<Lane>(
          std::move(slice), name, lf_line_ends, main_lines, part,
          k > 0 ? std::move(spills[k - 1]) : nullptr));
      // A lane's first lines may follow a candidate in the lane before:
      // they come as after a candidate.
      if (k > 0) {
        ahead->lanes_.back()->window = kScanWindow;
        ahead->lanes_.back()->to_prompt = true;
      }
    }
  }
  LinesAhead* a = ahead.get();
  for (auto& lane : ahead->lanes_) {
    Lane* l = lane.get();
    if (!l->worker.Start(env, [a, l](std::stop_token stop) {
          if (l->spill) {
            a->WorkSpilling(*l, stop);
          } else {
            a->Work(*l, stop);
          }
          return true;
        }))
      return nullptr;  // the lanes started stop as `ahead` goes
  }
  return ahead;
}

std::vector<int64_t> LinesAhead::LaneStarts(File& file, int64_t size,
                                            int lanes, char line_end) {
  // A lane begins after the first line end at or after its share's start
  // (and the LF after a CR), so a line never spans two lanes. A part that
  // cannot be read here is not cut there: its lane meets the failure.
  std::vector<int64_t> starts{0};
  char bytes[4096];
  for (int k = 1; k < lanes; ++k) {
    int64_t at = size / lanes * k;
    int64_t start = -1;
    while (start < 0 && at < size) {
      const long got = file.ReadAt(at, bytes, sizeof bytes);
      if (got <= 0) break;
      const void* found = std::memchr(bytes, line_end, static_cast<size_t>(got));
      if (found == nullptr) {
        at += got;
        continue;
      }
      start = at + (static_cast<const char*>(found) - bytes) + 1;
      if (line_end == 0x0D && start < size) {
        char next = 0;
        if (file.ReadAt(start, &next, 1) != 1) {
          start = -1;
          break;
        }
        if (next == 0x0A) ++start;
      }
    }
    if (start <= starts.back() || start >= size) break;
    starts.push_back(start);
  }
  return starts;
}

std::array<LinesAhead::Piece, LinesAhead::kPieces> LinesAhead::MakePieces(
    bool ring) {
  std::array<Piece, kPieces> pieces;
  for (Piece& piece : pieces) {
    piece.bytes.resize(kPieceBytes);
    if (!ring) break;
  }
  return pieces;
}

// The two sides hand pieces over in batches: a side that has to wait sleeps
// until half the ring is ready for it (or the input ended), and the other
// side wakes it only then, so a wake-up costs little however the speeds of
// the two sides compare. Every counter is read and written in one order
// (seq_cst): a side that saw an old count of the other only wakes it once
// too often, never once too few.

LinesAhead::~LinesAhead() {
  // Each Worker, waiting for free pieces, wakes up and sees the stop.
  for (auto& lane : lanes_) lane->worker.Stop();
}

bool LinesAhead::ReadyToTake(const Lane& lane, uint32_t filled,
                             uint32_t taken) {
  if (filled == taken) return false;
  return filled - taken >= kPieces / 2 ||
         lane.pieces[(filled - 1) % kPieces].last;
}

bool LinesAhead::NextPiece() {
  for (;;) {
    if (done_) return false;
    Lane& lane = *lanes_[lane_];
    if (holding_) {
      holding_ = false;
      const Piece& piece = *held_;
      if (piece.last) {
        if (piece.failure) {
          done_ = true;
          throw *piece.failure;
        }
        if (!piece.next_lane || lane_ + 1 >= lanes_.size()) {
          done_ = true;
          return false;
        }
        ++lane_;  // the next lane's lines follow
        continue;
      }
      if (!lane.spill) {
        const uint32_t taken = lane.taken.load();
        lane.taken.store(taken + 1);
        if (taken + 1 + kPieces / 2 >= lane.filled.load()) lane.taken.notify();
      }
      continue;
    }
    const Piece* piece = nullptr;
    try {
      piece = lane.spill ? &NextSpilledPiece(lane) : &NextRingPiece(lane);
    } catch (const IoFailure&) {
      done_ = true;
      throw;
    }
    held_ = piece;
    at_ = piece->bytes.data();
    end_ = at_ + piece->size;
    holding_ = true;
    if (at_ < end_) return true;
  }
}

const LinesAhead::Piece& LinesAhead::NextRingPiece(Lane& lane) {
  const uint32_t taken = lane.taken.load();
  uint32_t filled = lane.filled.load();
  if (filled == taken) {
    while (!ReadyToTake(lane, filled, taken)) {
      lane.filled.wait(filled);
      filled = lane.filled.load();
    }
  }
  return lane.pieces[taken % kPieces];
}

namespace {
bool ReadFully(File& file, int64_t at, char* out, size_t n) {
  while (n > 0) {
    const long got = file.ReadAt(at, out, n);
    if (got <= 0) return false;
    at += got;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}
}  // namespace

const LinesAhead::Piece& LinesAhead::NextSpilledPiece(Lane& lane) {
  Piece& own = lane.pieces[0];
  if (lane.by_pass) {
    Fill(lane, own);
    return own;
  }
  uint32_t state = lane.spilled.load();
  while (state / 2 <= lane.next && (state & 1) == 0) {
    lane.spilled.wait(state);
    state = lane.spilled.load();
  }
  if (state / 2 <= lane.next) {
    // The thread ended without writing this piece: it holds it still, and
    // the pass reads the rest of the lane itself.
    lane.worker.Finish();
    lane.by_pass = true;
    return own;
  }
  SpillHeader header;
  if (!ReadFully(*lane.spill, lane.read_at, reinterpret_cast<char*>(&header),
                 sizeof header) ||
      header.size > kPieceBytes ||
      !ReadFully(*lane.spill, lane.read_at + sizeof header,
                 read_back_.bytes.data(), header.size)) {
    throw MakeIoFailure(kIoReadError, kPlaceRead, name_);
  }
  lane.read_at += static_cast<int64_t>(sizeof header + header.size);
  ++lane.next;
  read_back_.size = header.size;
  read_back_.last = header.last != 0;
  read_back_.next_lane = header.next_lane != 0;
  read_back_.failure.reset();
  if (read_back_.last) read_back_.failure = lane.failure;
  return read_back_;
}

void LinesAhead::WorkSpilling(Lane& lane, std::stop_token stop) {
  Piece& piece = lane.pieces[0];
  uint32_t n = 0;
  for (; !stop.stop_requested(); ++n) {
    const bool more = Fill(lane, piece);
    const SpillHeader header{static_cast<uint32_t>(piece.size),
                             static_cast<uint8_t>(piece.last),
                             static_cast<uint8_t>(piece.next_lane), {}};
    if (!lane.spill->Write(reinterpret_cast<const char*>(&header),
                           sizeof header) ||
        !lane.spill->Write(piece.bytes.data(), piece.size)) {
      break;  // the piece stays here for the pass
    }
    if (!more) {
      lane.failure = piece.failure;  // seen by the pass after the count
      lane.spilled.store((n + 1) * 2 + 1);
      lane.spilled.notify();
      return;
    }
    lane.spilled.store((n + 1) * 2);
    lane.spilled.notify();
  }
  lane.spilled.store(n * 2 + 1);
  lane.spilled.notify();
}

void LinesAhead::Work(Lane& lane, std::stop_token stop) {
  // A stop wakes a wait for free pieces: taken moves, nothing else reads
  // it then.
  std::stop_callback wake(stop, [&lane] {
    lane.taken.fetch_add(1);
    lane.taken.notify();
  });
  for (uint32_t n = 0;; ++n) {
    uint32_t taken = lane.taken.load();
    if (n - taken >= kPieces) {
      while (n - taken > kPieces / 2 && !stop.stop_requested()) {
        lane.taken.wait(taken);
        taken = lane.taken.load();
      }
    }
    if (stop.stop_requested()) return;
    const bool more = Fill(lane, lane.pieces[n % kPieces]);
    lane.filled.store(n + 1);
    if (ReadyToTake(lane, n + 1, lane.taken.load())) lane.filled.notify();
    if (!more) return;
  }
}

bool LinesAhead::Fill(Lane& lane, Piece& piece) {
  char* const bytes = piece.bytes.data();
  TextFile& in = *lane.in;
  size_t size = 0;
  bool last = false;
  try {
    while (size + kLongestRecord <= kPieceBytes) {
      if (kind_ == Kind::kCleaned ? lane.main_lines.AtEnd(in) : in.AtEnd()) {
        last = true;
        // A lane read to its slice's end, not stopped by a 0x1A, is
        // followed by the next lane's lines.
        piece.next_lane = lane.slice != nullptr && lane.slice->read_whole() &&
                          !in.ended_at_mark();
        break;
      }
      switch (kind_) {
        case Kind::kCleaned:
          size += PutCleaned(lane, bytes + size);
          break;
        case Kind::kScanned:
          size += PutScanned(lane, bytes + size);
          break;
        case Kind::kLengths:
          size += PutLength(lane, bytes + size);
          break;
      }
    }
  } catch (const IoFailure& failure) {
    piece.failure = failure;
    last = true;
  }
  // A run ends with its piece (and before a failure: its lines were read
  // whole).
  if (kind_ == Kind::kScanned) size += PutRun(lane, bytes + size);
  piece.size = size;
  piece.last = last;
  return !last;
}

size_t LinesAhead::PutCleaned(Lane& lane, char* out) {
  // The line straight into its record (a piece has room past it).
  const size_t size = lane.main_lines.ReadInto(*lane.in, out + 1);
  out[0] = static_cast<char>(size);
  return 1 + size;
}

ScannedLine LinesAhead::ReadScannedLine(TextFile& in, char* piece,
                                        std::string_view* last,
                                        const ScanLineTests& tests) {
  ScannedLine got;
  bool plain = false;
  if (in.TakeShortLine(last, &plain)) {
    got.first = static_cast<int>(last->size());
  } else {
    got.first = in.ReadPiece(piece, ShortText::kMax);
    int size = got.first;
    got.long_line = !in.AtLineEnd();
    while (!in.AtLineEnd()) size = in.ReadPiece(piece, ShortText::kMax);
    got.line_end = !in.AtEnd();
    in.ConsumeLineEnd();
    *last = std::string_view(piece, static_cast<size_t>(size));
  }
  got.candidate = tests.Candidate(*last, plain);
  got.prompt = tests.Prompt(*last);
  return got;
}

size_t LinesAhead::PutScanned(Lane& lane, char* out) {
  // As the SIG scan reads a line: piece by piece, keeping the last, whose
  // bytes go on only where the scan may look at them.
  std::string_view last;
  const ScannedLine line =
      ReadScannedLine(*lane.in, lane.line.mutable_data(), &last, *scan_tests_);
  const bool bytes = line.candidate || lane.window > 0;
  const bool alone =
      bytes || lane.to_prompt || line.long_line || !line.line_end;
  // The scan looks at the bytes of a title's next line (whether it is
  // empty), and when that is empty, at the menu after it. A scan checking
  // one title's menu takes a later title inside it for a menu line, so the
  // earlier window runs on where the later one's ends early.
  if (lane.window > 0) --lane.window;
  if (lane.window_before > 0) --lane.window_before;
  if (lane.after_title && !last.empty()) lane.window = lane.window_before;
  lane.after_title = false;
  if (line.candidate) {
    if (!scan_tests_->CountsMenu(last)) {
      lane.window_before = lane.window;
      lane.window = kScanWindow;
      lane.after_title = true;
    }
    lane.to_prompt = true;
  } else if (line.prompt) {
    lane.to_prompt = false;
  }
  if (!alone) {
    lane.run_sizes[lane.run_lines++] = static_cast<uint8_t>(line.first);
    return lane.run_lines == kMostRunLines ? PutRun(lane, out) : 0;
  }
  const size_t run = PutRun(lane, out);
  out += run;
  out[0] = static_cast<char>((line.long_line ? kLongLineFlag : 0) |
                             (line.line_end ? 0 : kNoLineEndFlag) |
                             (line.candidate ? kCandidateFlag : 0) |
                             (line.prompt ? kPromptFlag : 0) |
                             (bytes ? kBytesFlag : 0));
  out[1] = static_cast<char>(line.first);
  if (!bytes) return run + 2;
  out[2] = static_cast<char>(last.size());
  // The input's buffer and the lane's line have room past their bytes.
  ShortText::CopyPadded(out + 3, last.data(), last.size());
  return run + 3 + last.size();
}

size_t LinesAhead::PutRun(Lane& lane, char* out) {
  if (lane.run_lines == 0) return 0;
  const auto lines = static_cast<uint16_t>(lane.run_lines);
  uint32_t first = 0;
  for (int i = 0; i < lane.run_lines; ++i) first += lane.run_sizes[i];
  out[0] = static_cast<char>(kRunFlag);
  std::memcpy(out + 1, &lines, sizeof lines);
  std::memcpy(out + 1 + sizeof lines, &first, sizeof first);
  const size_t head = 1 + sizeof lines + sizeof first;
  std::memcpy(out + head, lane.run_sizes, lines);
  lane.run_lines = 0;
  return head + lines;
}

size_t LinesAhead::PutLength(Lane& lane, char* out) {
  bool line_end = false;
  const int64_t length = lane.in->SkipLine(&line_end);
  // The usual line in one byte: its length, a line end after it.
  if (line_end && length < kLongLength) {
    out[0] = static_cast<char>(length);
    return 1;
  }
  out[0] = static_cast<char>(kLongLength);
  out[1] = line_end ? 1 : 0;
  std::memcpy(out + 2, &length, sizeof length);
  return 2 + sizeof length;
}

}  // namespace orikan
