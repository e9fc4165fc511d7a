/*
 * Reads a text file ahead on a second thread: Work fills a ring of pieces with cleaned lines, and
 * NextSlowly passes them to the reader in file order. Two counters, filled_ and taken_, carry the
 * hand-over; a piece belongs to the filling side until filled_ passes it, then to the reader until
 * taken_ does.
 */
#include "engine/lines_ahead.h"

#include <utility>

#include "engine/edition_reader.h"

namespace orikan {

LinesAhead::LinesAhead(std::unique_ptr<File> file, std::string_view name,
                       bool lf_line_ends)
    : pieces_(MakePieces()),
      in_(MakeInput(std::move(file), name, lf_line_ends)),
      thread_([this] { Work(); }) {}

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

LinesAhead::~LinesAhead() {
  give_up_.store(true);
  // A thread waiting for a free piece wakes up and sees it should give up.
  taken_.fetch_add(1);
  taken_.notify_one();
}

bool LinesAhead::NextSlowly(ShortText& line) {
  for (;;) {
    if (done_) return false;
    const uint32_t taken = taken_.load(std::memory_order_relaxed);
    if (holding_) {
      const Piece& piece = pieces_[taken % kPieces];
      if (piece.last) {
        // Checked only once the piece's lines are used up, so lines read before a failure still
        // come out first. With done_ set, the failure is thrown once and later calls return false.
        done_ = true;
        if (piece.failure) throw *piece.failure;
        return false;
      }
      holding_ = false;
      taken_.store(taken + 1, std::memory_order_release);
      taken_.notify_one();
      continue;
    }
    uint32_t filled = filled_.load(std::memory_order_acquire);
    while (filled == taken) {
      filled_.wait(filled, std::memory_order_acquire);
      filled = filled_.load(std::memory_order_acquire);
    }
    const Piece& piece = pieces_[taken % kPieces];
    at_ = piece.bytes.data();
    end_ = at_ + piece.size;
    holding_ = true;
    if (at_ < end_) return Next(line);
  }
}

void LinesAhead::Work() {
  for (uint32_t n = 0;; ++n) {
    uint32_t taken = taken_.load(std::memory_order_acquire);
    // The piece being read still counts as untaken, so it is never refilled under the reader.
    while (n - taken >= kPieces && !give_up_.load(std::memory_order_relaxed)) {
      taken_.wait(taken, std::memory_order_acquire);
      taken = taken_.load(std::memory_order_acquire);
    }
    if (give_up_.load(std::memory_order_relaxed)) return;
    const bool more = Fill(pieces_[n % kPieces]);
    // The release store makes the piece's bytes, size and failure visible to the reader's acquire
    // load.
    filled_.store(n + 1, std::memory_order_release);
    filled_.notify_one();
    if (!more) return;
  }
}

bool LinesAhead::Fill(Piece& piece) {
  TextFile& in = *in_;
  ShortText& line = line_;
  char* const bytes = piece.bytes.data();
  size_t size = 0;
  bool last = false;
  try {
    // Room for one more line of the longest kind, and its length byte.
    while (size + 1 + ShortText::kMax <= kPieceBytes) {
      if (in.AtEnd()) {
        last = true;
        break;
      }
      // As the line reader of the main pass reads a line.
      in.ReadLine(line);
      CleanLine(line);
      RemoveRejectNotice(line);
      // A cleaned line of 3 bytes takes 4 here: the length, then the text. An empty line is a
      // single 0.
      bytes[size++] = static_cast<char>(line.size());
      std::memcpy(bytes + size, line.data(), static_cast<size_t>(line.size()));
      size += static_cast<size_t>(line.size());
    }
  } catch (const IoFailure& failure) {
    piece.failure = failure;
    last = true;
  }
  piece.size = size;
  piece.last = last;
  return !last;
}

}  // namespace orikan
