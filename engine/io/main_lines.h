// MainLines: the main pass's line reader over the session log, the one
// piece of code its lines come from whether they are read ahead on a
// thread or at their turn.
//
// Each line is read as the main pass reads it: its first 255 bytes, then
// cleaned of the terminal's debris and the reject notice. When the SIG
// scan met lines over 255 bytes, those lines are broken instead into lines
// of 80 bytes (79 where a double-byte character would be split), exactly as
// the long-line check's rewritten copy holds them, so the pass reads the
// log once and no copy is written. The lines as read, before cleaning or
// breaking, can be shown to a tap (the ID listings' records) on the way.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/short_text.h"
#include "engine/io/text_file.h"

namespace orikan {

// Sees the lines of the log as they are read: their first 255 bytes, and
// whether each is the log's last line. Only lines of the sizes it asks for
// (Want) reach it, and every line after one that left it wanting the next
// (WantNext), so the usual line costs the reader one test.
class RawLineTap {
 public:
  virtual ~RawLineTap() = default;
  virtual void Take(std::string_view line, bool last) = 0;
  bool Wants(size_t size) const {
    return want_next_ || ((sizes_[size / 64] >> (size % 64)) & 1) != 0;
  }

 protected:
  void Want(size_t size) { sizes_[size / 64] |= uint64_t{1} << (size % 64); }
  void WantNext(bool on) { want_next_ = on; }

 private:
  uint64_t sizes_[4] = {};  // one bit for each size, 0 to 255
  bool want_next_ = false;
};

class MainLines {
 public:
  MainLines() = default;
  // `break_long_lines`: lines over 255 bytes are broken as above, not cut.
  // `tap` (may be null) must outlive the reading.
  MainLines(bool break_long_lines, RawLineTap* tap)
      : break_(break_long_lines), tap_(tap) {}

  // No line is left.
  bool AtEnd(TextFile& in) { return queued_ == 0 && !in_long_ && in.AtEnd(); }
  // The next line into `line`, cleaned. REQUIRES: !AtEnd(in).
  void Read(TextFile& in, ShortText& line) {
    line.set_size(static_cast<int>(ReadInto(in, line.mutable_data())));
  }
  // The same into `out`, which has room for 256 bytes (ShortText::
  // CopyPadded may write that far); returns its size.
  size_t ReadInto(TextFile& in, char* out);

 private:
  // `raw` is a copy: asking `in` whether it is at its end may refill it.
  void Take(std::string_view raw, TextFile& in) {
    if (tap_ != nullptr && tap_->Wants(raw.size())) tap_->Take(raw, in.AtEnd());
  }
  // A line over 255 bytes whose first piece is in `first`: broken (its
  // first lines queued) or cut.
  void BeginLongLine(TextFile& in, const ShortText& first);
  // The next piece of the long line being broken: its lines queued.
  void ContinueLongLine(TextFile& in);
  // The broken line's rest joined with `piece`, its lines of 80 bytes
  // queued, the new rest returned.
  ShortText JoinAndWrap(const ShortText& pending, std::string_view piece);
  void WrapOut(ShortText& text);
  void Queue(std::string_view text);
  // A line ReadInto could not take whole from the buffer: a queued part
  // of a broken line, or one read in pieces.
  void ReadSlowly(TextFile& in, ShortText& line);

  bool break_ = false;
  RawLineTap* tap_ = nullptr;
  // The long line being broken: its rest, its first piece for the tap.
  bool in_long_ = false;
  ShortText pending_;
  ShortText first_piece_;
  ShortText piece_;
  ShortText line_;  // a line being cleaned
  // Lines broken off and not yet read; a piece gives at most five.
  static constexpr int kQueue = 8;
  ShortText queue_[kQueue];
  int head_ = 0;
  int queued_ = 0;
};

}  // namespace orikan
