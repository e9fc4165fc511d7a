#include "engine/io/lines_ahead.h"

#include <utility>

#include "engine/edition/edition_reader.h"

namespace orikan {

LinesAhead::LinesAhead(std::unique_ptr<File> file, std::string_view name,
                       bool lf_line_ends, Kind kind, MainLines main_lines,
                       const ScanLineTests* scan_tests)
    : kind_(kind),
      pieces_(MakePieces()),
      in_(MakeInput(std::move(file), name, lf_line_ends)),
      main_lines_(main_lines),
      scan_tests_(scan_tests) {}

std::unique_ptr<LinesAhead> LinesAhead::Start(const Env& env,
                                              std::unique_ptr<File> file,
                                              std::string_view name,
                                              bool lf_line_ends, Kind kind,
                                              MainLines main_lines,
                                              const ScanLineTests* scan_tests) {
  if (!env.WorksAhead() || !file) return nullptr;
  if (kind == Kind::kScanned && scan_tests == nullptr) return nullptr;
  std::unique_ptr<LinesAhead> ahead(new LinesAhead(
      std::move(file), name, lf_line_ends, kind, main_lines, scan_tests));
  LinesAhead* a = ahead.get();
  if (!a->worker_.Start(env, [a](std::stop_token stop) {
        a->Work(stop);
        return true;
      }))
    return nullptr;
  return ahead;
}

std::array<LinesAhead::Piece, LinesAhead::kPieces> LinesAhead::MakePieces() {
  std::array<Piece, kPieces> pieces;
  for (Piece& piece : pieces) piece.bytes.resize(kPieceBytes);
  return pieces;
}

std::unique_ptr<TextFile> LinesAhead::MakeInput(std::unique_ptr<File> file,
                                                std::string_view name,
                                                bool lf_line_ends) {
  auto in = std::make_unique<TextFile>();
  in->Adopt(std::move(file), name, OpenMode::kRead);
  in->set_lf_line_ends(lf_line_ends);
  return in;
}

// The two sides hand pieces over in batches: a side that has to wait sleeps
// until half the ring is ready for it (or the input ended), and the other
// side wakes it only then, so a wake-up costs little however the speeds of
// the two sides compare. Every counter is read and written in one order
// (seq_cst): a side that saw an old count of the other only wakes it once
// too often, never once too few.

LinesAhead::~LinesAhead() {
  // The Worker, waiting for free pieces, wakes up and sees the stop.
  worker_.Stop();
}

bool LinesAhead::ReadyToTake(uint32_t filled, uint32_t taken) const {
  if (filled == taken) return false;
  return filled - taken >= kPieces / 2 || pieces_[(filled - 1) % kPieces].last;
}

bool LinesAhead::NextPiece() {
  for (;;) {
    if (done_) return false;
    const uint32_t taken = taken_.load();
    if (holding_) {
      const Piece& piece = pieces_[taken % kPieces];
      if (piece.last) {
        done_ = true;
        if (piece.failure) throw *piece.failure;
        return false;
      }
      holding_ = false;
      taken_.store(taken + 1);
      if (taken + 1 + kPieces / 2 >= filled_.load()) taken_.notify();
      continue;
    }
    uint32_t filled = filled_.load();
    if (filled == taken) {
      while (!ReadyToTake(filled, taken)) {
        filled_.wait(filled);
        filled = filled_.load();
      }
    }
    const Piece& piece = pieces_[taken % kPieces];
    at_ = piece.bytes.data();
    end_ = at_ + piece.size;
    holding_ = true;
    if (at_ < end_) return true;
  }
}

void LinesAhead::Work(std::stop_token stop) {
  // A stop wakes a wait for free pieces: taken_ moves, nothing else reads
  // it then.
  std::stop_callback wake(stop, [this] {
    taken_.fetch_add(1);
    taken_.notify();
  });
  for (uint32_t n = 0;; ++n) {
    uint32_t taken = taken_.load();
    if (n - taken >= kPieces) {
      while (n - taken > kPieces / 2 && !stop.stop_requested()) {
        taken_.wait(taken);
        taken = taken_.load();
      }
    }
    if (stop.stop_requested()) return;
    const bool more = Fill(pieces_[n % kPieces]);
    filled_.store(n + 1);
    if (ReadyToTake(n + 1, taken_.load())) filled_.notify();
    if (!more) return;
  }
}

bool LinesAhead::Fill(Piece& piece) {
  char* const bytes = piece.bytes.data();
  size_t size = 0;
  bool last = false;
  try {
    while (size + kLongestRecord <= kPieceBytes) {
      if (kind_ == Kind::kCleaned ? main_lines_.AtEnd(*in_) : in_->AtEnd()) {
        last = true;
        break;
      }
      switch (kind_) {
        case Kind::kCleaned:
          size += PutCleaned(bytes + size);
          break;
        case Kind::kScanned:
          size += PutScanned(bytes + size);
          break;
        case Kind::kLengths:
          size += PutLength(bytes + size);
          break;
      }
    }
  } catch (const IoFailure& failure) {
    piece.failure = failure;
    last = true;
  }
  piece.size = size;
  piece.last = last;
  return !last;
}

size_t LinesAhead::PutCleaned(char* out) {
  // The line straight into its record (a piece has room past it).
  const size_t size = main_lines_.ReadInto(*in_, out + 1);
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

size_t LinesAhead::PutScanned(char* out) {
  // As the SIG scan reads a line: piece by piece, keeping the last, whose
  // bytes go on only where the scan may look at them.
  std::string_view last;
  const ScannedLine line =
      ReadScannedLine(*in_, line_.mutable_data(), &last, *scan_tests_);
  const bool bytes = line.candidate || window_ > 0;
  if (line.candidate) {
    window_ = kScanWindow;
  } else if (window_ > 0) {
    --window_;
  }
  out[0] = static_cast<char>(line.first);
  out[1] = static_cast<char>((line.long_line ? kLongLineFlag : 0) |
                             (line.line_end ? 0 : kNoLineEndFlag) |
                             (line.candidate ? kCandidateFlag : 0) |
                             (line.prompt ? kPromptFlag : 0) |
                             (bytes ? kBytesFlag : 0));
  if (!bytes) return 2;
  out[2] = static_cast<char>(last.size());
  // The input's buffer and line_ have room past their bytes.
  ShortText::CopyPadded(out + 3, last.data(), last.size());
  return 3 + last.size();
}

size_t LinesAhead::PutLength(char* out) {
  bool line_end = false;
  const int64_t length = in_->SkipLine(&line_end);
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
