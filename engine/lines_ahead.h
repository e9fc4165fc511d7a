// LinesAhead: the main pass's lines, read from the session log and cleaned
// on a thread of their own while the pass works on the lines before them.
// The pass takes them in order, as its line reader would have read them:
// each line's first 255 bytes with the terminal debris and the reject
// notice removed. A read failure reaches the pass where the reader would
// have met it: after the last whole line read before it.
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
#include <thread>
#include <vector>

#include "engine/short_text.h"
#include "engine/text_file.h"
#include "platform/env.h"

namespace orikan {

class LinesAhead {
 public:
  // Starts the thread on `file`, opened for reading under `name`.
  // REQUIRES: `file` is not null and nothing has been read from it.
  LinesAhead(std::unique_ptr<File> file, std::string_view name,
             bool lf_line_ends);
  // Ends the thread (asking it to give up first) and closes the file.
  ~LinesAhead();
  LinesAhead(const LinesAhead&) = delete;
  LinesAhead& operator=(const LinesAhead&) = delete;

  // The next line into `line`; false at the end of the input. A read
  // failure throws its IoFailure at the line it stopped.
  bool Next(ShortText& line) {
    if (at_ < end_) {
      const auto size = static_cast<uint8_t>(*at_++);
      std::memcpy(line.mutable_data(), at_, size);
      line.set_size(size);
      at_ += size;
      return true;
    }
    return NextSlowly(line);
  }

 private:
  // A piece of lines: each a length byte and that many bytes.
  static constexpr size_t kPieceBytes = 64 * 1024;
  static constexpr uint32_t kPieces = 8;
  struct Piece {
    std::vector<char> bytes;
    size_t size = 0;
    bool last = false;                // nothing follows it
    std::optional<IoFailure> failure;  // why nothing follows, if it failed
  };

  bool NextSlowly(ShortText& line);
  // Everything the thread works with is made before it starts, so that it
  // allocates nothing.
  static std::array<Piece, kPieces> MakePieces();
  static std::unique_ptr<TextFile> MakeInput(std::unique_ptr<File> file,
                                             std::string_view name,
                                             bool lf_line_ends);
  void Work();
  // The thread's side: fill one piece; false when it is the last.
  bool Fill(Piece& piece);

  std::array<Piece, kPieces> pieces_;
  const std::unique_ptr<TextFile> in_;
  ShortText line_;  // the thread's line being read
  // Pieces filled and pieces given back, counted since the start (they
  // differ by at most kPieces; unsigned wrap-around keeps the difference).
  std::atomic<uint32_t> filled_{0};
  std::atomic<uint32_t> taken_{0};
  std::atomic<bool> give_up_{false};

  // The pass's side.
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool holding_ = false;  // a piece is being read (pieces_[taken_ % kPieces])
  bool done_ = false;     // the last piece was read

  std::jthread thread_;  // last: starts once everything above is set
};

}  // namespace orikan
