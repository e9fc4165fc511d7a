#include "engine/io/main_lines.h"

#include "engine/edition/edition_reader.h"
#include "platform/sjis.h"

namespace orikan {

namespace {
constexpr int kWrapWidth = 80;
constexpr int kJoinBytes = 81;

inline void Clean(ShortText& line) {
  CleanLine(line);
  RemoveRejectNotice(line);
}
}  // namespace

size_t MainLines::ReadInto(TextFile& in, char* out) {
  // The usual line, with its line end, inside the buffer: one search, one
  // copy, and cleaning only where it may change something.
  std::string_view whole;
  bool plain = false;
  if (queued_ == 0 && !in_long_ && in.TakeShortLine(&whole, &plain)) {
    ShortText::CopyPadded(out, whole.data(), whole.size());
    const std::string_view raw(out, whole.size());
    Take(raw, in);
    if (plain || !MayNeedCleaning(raw)) return raw.size();
    line_.AssignPadded(out, raw.size());
    Clean(line_);
    ShortText::CopyPadded(out, line_.data(), static_cast<size_t>(line_.size()));
    return static_cast<size_t>(line_.size());
  }
  ReadSlowly(in, line_);
  ShortText::CopyPadded(out, line_.data(), static_cast<size_t>(line_.size()));
  return static_cast<size_t>(line_.size());
}

void MainLines::ReadSlowly(TextFile& in, ShortText& line) {
  while (queued_ == 0 && in_long_) ContinueLongLine(in);
  if (queued_ > 0) {
    line = queue_[head_];
    head_ = (head_ + 1) % kQueue;
    --queued_;
    Clean(line);
    return;
  }
  // Not taken whole by ReadInto: a line read in pieces.
  line.set_size(in.ReadPiece(line.mutable_data(), ShortText::kMax));
  if (in.AtLineEnd()) {
    in.ConsumeLineEnd();
    Take(line.view(), in);
    Clean(line);
    return;
  }
  BeginLongLine(in, line);
  ReadSlowly(in, line);
}

void MainLines::BeginLongLine(TextFile& in, const ShortText& first) {
  if (!break_) {
    // Cut: the first 255 bytes are the line, the rest is skipped.
    queue_[(head_ + queued_) % kQueue] = first;
    ++queued_;
    bool line_end = false;
    in.SkipLine(&line_end);
    Take(first.view(), in);
    return;
  }
  in_long_ = true;
  first_piece_ = first;
  pending_.Clear();
  pending_ = JoinAndWrap(pending_, first.view());
}

void MainLines::ContinueLongLine(TextFile& in) {
  // As the rewritten copy is written: each piece of 255 bytes is joined to
  // the rest of the one before it and cut into lines of 80 bytes; the last
  // piece and that rest make one line when they fit in 255 bytes.
  piece_.set_size(in.ReadPiece(piece_.mutable_data(), ShortText::kMax));
  if (!in.AtLineEnd()) {
    pending_ = JoinAndWrap(pending_, piece_.view());
    return;
  }
  if (pending_.size() + piece_.size() <= ShortText::kMax) {
    ShortText joined = pending_;
    joined += piece_.view();
    Queue(joined.view());
  } else {
    Queue(JoinAndWrap(pending_, piece_.view()).view());
  }
  pending_.Clear();
  in_long_ = false;
  in.ConsumeLineEnd();
  Take(first_piece_.view(), in);
}

ShortText MainLines::JoinAndWrap(const ShortText& pending,
                                 std::string_view piece) {
  // A double-byte character across two pieces stays whole. No text here
  // passes 255 bytes: at most 80 + 81, then 80 + 174.
  ShortText a = pending;
  WrapOut(a);
  a += piece.substr(0, kJoinBytes);
  const std::string_view rest =
      piece.size() > kJoinBytes ? piece.substr(kJoinBytes) : std::string_view();
  WrapOut(a);
  ShortText b = a;
  b += rest;
  WrapOut(b);
  return b;
}

void MainLines::WrapOut(ShortText& text) {
  while (text.size() > kWrapWidth) {
    // Byte kWrapWidth (1-based) starting a character: the line ends before.
    const int n =
        sjis::LeadByteAt(text.view(), kWrapWidth - 1) ? kWrapWidth - 1 : kWrapWidth;
    Queue(text.Sub(1, n));
    text.Delete(1, n);
  }
}

void MainLines::Queue(std::string_view text) {
  queue_[(head_ + queued_) % kQueue] = text;
  ++queued_;
}

}  // namespace orikan
