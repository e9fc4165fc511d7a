/*
 * Reads and writes text files through one block buffer, which serves either direction depending on
 * the open mode. On the reading side Fill loads a block, ends it at a Ctrl-Z and maps its line
 * ends as bits, and the line takers walk that map, falling back to piecewise copying when a line
 * runs past the buffer. On the writing side bytes gather up to the file's next block boundary,
 * then go to the file directly or to a WriteBehind, whose latest ticket Flush waits for. Failures
 * are thrown as IoFailure, except on the quiet paths used for closing and destruction.
 */
#include "engine/io/text_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/io/write_behind.h"

namespace orikan {

namespace {
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kCtrlZ = 0x1A;
}  // namespace

namespace {

// The errno that best says what a classic I/O error number means.
int SystemErrorOf(int code) {
  // Codes not listed, read and write errors among them, become the general EIO.
  switch (code) {
    case kIoFileNotFound:
    case kIoPathNotFound: return ENOENT;
    case kIoTooManyOpenFiles: return EMFILE;
    case kIoAccessDenied: return EACCES;
    case kIoFileNotOpen: return EBADF;
    default: return EIO;
  }
}

}  // namespace

IoFailure MakeIoFailure(int code, int place, std::string_view file) {
  // Taken first, because building the string below may allocate and change errno. Callers that
  // zero errno before a system call can thus tell a number it set from one left over.
  const int os_error = errno;
  return IoFailure{code, place, std::string(file),
                   os_error != 0 ? os_error : SystemErrorOf(code)};
}

std::string IoFailureReport(const IoFailure& failure) {
  // Code 5 at place 0x1A2B gives "Runtime error 5 at 1A2B:0000."; the longest report, with an
  // 11-character code, has 39 characters.
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %d at %04X:%04X.",
                failure.code, failure.place & 0xFFFF, 0);
  return report;
}

// A destructor must not throw, so results of the last write and close are dropped here; a writer
// that needs to learn of them calls Close first.
TextFile::~TextFile() { CloseQuietly(); }

IoFailure TextFile::Failure(int code, int place) const {
  // After a refused open, errno may since have been overwritten by other calls, so the number kept
  // by Open is used.
  if (!file_ && open_error_ != 0) return IoFailure{code, place, path_, open_error_};
  return MakeIoFailure(code, place, path_);
}

bool TextFile::Open(Env& env, std::string_view name, OpenMode mode) {
  // Comes before path_ changes: bytes still buffered for the old file are handed over under its
  // own path.
  CloseQuietly();
  int error = 0;
  path_.assign(name);
  errno = 0;
  std::unique_ptr<File> opened = env.Open(name, mode, &error);
  if (!opened) {
    // Not every refusal comes from a system call (a read-only file is
    // refused by its mode bits): then the open's own number says why.
    open_error_ = MakeIoFailure(error, kPlaceNotOpen, name).os_error;
    open_failure_ = error;
    return false;
  }
  Adopt(std::move(opened), name, mode);
  return true;
}

// `at` counts the bytes already passed to the file. A negative value means it is worked out here:
// the file's size when appending, otherwise 0.
void TextFile::Adopt(std::unique_ptr<File> file, std::string_view name,
                     OpenMode mode, int64_t at) {
  CloseQuietly();
  file_ = std::move(file);
  path_.assign(name);
  open_error_ = 0;
  open_failure_ = 0;
  name_ = name;
  writing_ = mode != OpenMode::kRead;
  mode_ = mode;
  buf_.resize(kBufferBytes);
  pos_ = end_ = 0;
  eof_ = false;
  end_mark_ = false;
  // Fill maps line ends for the value held at that moment, so a change to LF has to come before
  // the first Fill.
  line_end_ = kCr;
  // Appending starts at the file's end: its blocks are counted from there.
  written_ = at;
  if (at < 0 && mode == OpenMode::kAppend) {
    written_ = std::max<int64_t>(file_->Size(), 0);
  } else if (at < 0) {
    written_ = 0;
  }
  // Adds nothing to written_, but derives room_ from it.
  Passed(0);
  behind_ = nullptr;
  ticket_ = 0;
}

// Ownership goes to the caller, without a close. With a WriteBehind the last bytes are handed over
// but not waited for.
std::unique_ptr<File> TextFile::Release() {
  if (!file_) return nullptr;
  HandOverBuffered();
  return std::move(file_);
}

void TextFile::HandOverBuffered() {
  // Handed over, its writes keep their order with every later one.
  if (behind_ != nullptr && writing_) {
    HandOff();
  } else {
    Flush();
  }
}

// Parks a file being written without writing anything: the buffer is swapped, not copied, and
// held.written leaves out the bytes still in it. With file_ empty afterwards, a close does nothing
// until the next Adopt.
void TextFile::Hold(Held& held) {
  std::swap(buf_, held.buffer);
  held.buffered = pos_;
  held.written = written_;
  held.ticket = ticket_;
  held.file = std::move(file_);
  pos_ = 0;
}

void TextFile::Resume(Held& held, std::string_view name, OpenMode mode,
                      WriteBehind* behind) {
  // Adopt resets the buffer position and the WriteBehind, so the held buffer, its fill and its
  // ticket are put back after it.
  Adopt(std::move(held.file), name, mode, held.written);
  std::swap(buf_, held.buffer);
  pos_ = held.buffered;
  held.buffered = 0;
  set_write_behind(behind, held.ticket);
}

void TextFile::HandOver(Held& held, std::string_view path,
                        WriteBehind* behind, bool quietly) {
  if (!held.file || held.buffered == 0) return;
  const size_t n = held.buffered;
  // Cleared before the write, so bytes whose write fails are not sent a second time.
  held.buffered = 0;
  held.written += static_cast<int64_t>(n);
  File* file = held.file.get();
  if (behind == nullptr) {
    errno = 0;
    if (!file->Write(held.buffer.data(), n) && !quietly)
      throw MakeIoFailure(kIoWriteError, kPlaceWrite, path);
    return;
  }
  held.ticket = quietly ? behind->HandQuietly(file, path, held.buffer, n)
                        : behind->Hand(file, path, held.buffer, n);
}

// Overwrites the buffer from its start, so the old bytes must be used up and views into them end
// here. With "AB", 0x1A, "CD" read, end_ becomes 2 and the next call returns false without
// reading.
bool TextFile::Fill() {
  if (eof_) return false;
  if (!file_) throw Failure(kIoFileNotOpen, kPlaceNotOpen);
  errno = 0;
  long n = file_->Read(buf_.data(), kReadBytes);
  if (n < 0) throw Failure(kIoReadError, kPlaceRead);
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  if (n == 0) eof_ = true;
  // Nothing at or after a 0x1A is ever read.
  if (const void* z = std::memchr(buf_.data(), kCtrlZ, end_)) {
    end_ = static_cast<size_t>(static_cast<const char*>(z) - buf_.data());
    eof_ = true;
    end_mark_ = true;
  }
  // Runs after the cut at Ctrl-Z, so no bit stands for a byte beyond it.
  MapLineEnds();
  return end_ > 0;
}

void TextFile::ConsumeLineEnd() {
  if (AtEnd() || buf_[pos_] != line_end_) return;
  ++pos_;
  if (line_end_ == kLf) return;
  // The LF of a CR LF pair may be the first byte of the next block. A CR without LF still ends its
  // line.
  if (pos_ >= end_ && !Fill()) return;
  if (buf_[pos_] == kLf) ++pos_;
}

// Stops at `max` bytes, a line end or the file's end, and leaves the line end unread. A line of
// exactly `max` bytes therefore returns `max` with its line end next, which the caller has to test
// for.
int TextFile::ReadPiece(char* out, int max) {
  int got = 0;
  while (got < max) {
    if (pos_ >= end_ && !Fill()) break;
    const char* start = buf_.data() + pos_;
    size_t avail = end_ - pos_;
    size_t want = static_cast<size_t>(max - got);
    if (avail > want) avail = want;
    // The piece stops before the first line end (the buffer already ends
    // before a Ctrl-Z).
    size_t n = avail;
    if (const void* cr = std::memchr(start, line_end_, n))
      n = static_cast<size_t>(static_cast<const char*>(cr) - start);
    std::memcpy(out + got, start, n);
    got += static_cast<int>(n);
    pos_ += n;
    if (n < avail) break;
  }
  return got;
}

void TextFile::ReadLine(ShortText& line) {
  // The usual line ends, with its line end, inside the buffer: one search.
  std::string_view whole;
  if (TakeShortLine(&whole)) {
    line.AssignPadded(whole.data(), whole.size());
    return;
  }
  ReadLineSlowly(line);
}

// Bit i stands for byte block + i. The result marks line ends; `special` marks control bytes below
// 0x20 and '('.
uint64_t TextFile::LineEndMask(size_t block, uint64_t* special) const {
  // A block never reaches past the bytes a fill can read (kReadBytes is a
  // multiple of 64); the bits of bytes past end_ are cleared.
  const char* p = buf_.data() + block;
  uint64_t mask = 0;
  uint64_t other = 0;
#if defined(__SSE2__)
  const __m128i end = _mm_set1_epi8(line_end_);
  const __m128i below = _mm_set1_epi8(0x1F);
  const __m128i paren = _mm_set1_epi8('(');
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, end)));
    // SSE2 has no unsigned byte comparison; the minimum with 0x1F equals the byte just when it is
    // at most 0x1F. A byte of 0x81 gives 0x1F and stays unmarked, where a signed comparison would
    // take it as negative.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below), bytes);
    const auto marks = static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(low, _mm_cmpeq_epi8(bytes, paren))));
    mask |= uint64_t{bits} << (16 * k);
    other |= uint64_t{marks} << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const auto b = static_cast<uint8_t>(p[i]);
    mask |= uint64_t{p[i] == line_end_} << i;
    other |= uint64_t{b < 0x20 || b == '('} << i;
  }
#endif
  other &= ~mask;
  const size_t held = end_ - block;
  // A full block skips this, since shifting a 64-bit value by 64 is undefined. With 3 bytes held
  // the mask is binary 111.
  if (held < 64) {
    mask &= (uint64_t{1} << held) - 1;
    other &= (uint64_t{1} << held) - 1;
  }
  *special = other;
  return mask;
}

void TextFile::MapLineEnds() {
  if (map_.empty()) map_.resize(2 * (kReadBytes / 64 + 1));
  const size_t blocks = (end_ + 63) / 64;
  uint64_t* map = map_.data();
  for (size_t b = 0; b < blocks; ++b)
    map[2 * b] = LineEndMask(64 * b, &map[2 * b + 1]);
  // A zero pair after the last block, because NextLineEnd also reads the block after the current
  // one. With end_ 130 there are 3 blocks in words 0 to 5, and words 6 and 7 are cleared.
  map[2 * blocks] = 0;
  map[2 * blocks + 1] = 0;
}

size_t TextFile::NextLineEnd(size_t from, uint64_t* special) {
  const uint64_t* map = map_.data();
  while (from < end_) {
    const uint64_t* block = map + 2 * (from / 64);
    const unsigned shift = from % 64;
    // 64 bits starting at `from`, joined from two neighbouring blocks. From byte 70 that is block
    // 1 shifted by 6; a lowest set bit of 5 means a line end at byte 75.
    const uint64_t ends = Window(block[0], block[2], shift);
    const uint64_t marks = Window(block[1], block[3], shift);
    if (ends != 0) {
      // Marks from the line end on belong to later text and are masked off. `special` is added to,
      // so the caller starts it at 0.
      const auto at = static_cast<size_t>(std::countr_zero(ends));
      *special |= marks & ((uint64_t{1} << at) - 1);
      return from + at;  // no bit is set past end_
    }
    *special |= marks;
    from += 64;
  }
  return end_;
}

bool TextFile::TakeShortLine(std::string_view* line) {
  bool plain = false;
  return TakeShortLine(line, &plain);
}

bool TextFile::TakeLongerLine(std::string_view* line, bool* plain) {
  uint64_t special = 0;
  const size_t found = NextLineEnd(pos_, &special);
  *plain = special == 0;
  // On refusal pos_ has not moved, so the slower path starts from the same byte. A last line
  // without a line end is refused too.
  if (found >= end_ || found - pos_ > ShortText::kMax) return false;
  return TakeTo(found, line);
}

// Returns the bytes skipped, summed over refills and without the line end.
int64_t TextFile::SkipLine(bool* line_end) {
  int64_t length = 0;
  for (;;) {
    if (pos_ >= end_ && !Fill()) {
      *line_end = false;
      return length;
    }
    const size_t found = NextLineEnd(pos_);
    length += static_cast<int64_t>(found - pos_);
    pos_ = found;
    if (found >= end_) continue;
    ConsumeLineEnd();
    *line_end = true;
    return length;
  }
}

void TextFile::ReadLineSlowly(ShortText& line) {
  line.set_size(ReadPiece(line.mutable_data(), ShortText::kMax));
  bool line_end = false;
  SkipLine(&line_end);  // the rest of the line and its line end
}

void TextFile::Write(std::string_view bytes) {
  if (!file_) throw Failure(kIoFileNotOpen, kPlaceNotOpen);
  // An empty view may carry no buffer at all, which memcpy must not see.
  if (bytes.empty()) return;
  // Whole blocks up to the file's next boundary go out as they fill.
  while (pos_ + bytes.size() >= room_) {
    const size_t n = room_ - pos_;
    std::memcpy(buf_.data() + pos_, bytes.data(), n);
    pos_ = room_;
    bytes.remove_prefix(n);
    HandOverBuffered();
  }
  std::memcpy(buf_.data() + pos_, bytes.data(), bytes.size());
  pos_ += bytes.size();
}

void TextFile::Passed(size_t n) {
  written_ += static_cast<int64_t>(n);
  // Between 1 and kReadBytes: an append starting 100 bytes into a block first fills the remaining
  // kReadBytes - 100, and later blocks are aligned.
  room_ = kReadBytes - static_cast<size_t>(written_ % kReadBytes);
}

void TextFile::HandOff(bool quietly) {
  // The earlier ticket is kept, so a flush with nothing buffered still waits for the previous
  // hand-over.
  if (pos_ == 0) return;
  const size_t n = pos_;
  pos_ = 0;
  Passed(n);
  ticket_ = quietly ? behind_->HandQuietly(file_.get(), path_, buf_, n)
                    : behind_->Hand(file_.get(), path_, buf_, n);
}

void TextFile::FlushQuietly() {
  if (!file_ || !writing_) return;
  if (behind_ != nullptr) {
    HandOff(true);
    behind_->WaitForQuietly(ticket_);
    return;
  }
  if (pos_ > 0) file_->Write(buf_.data(), pos_);
  Passed(pos_);
  pos_ = 0;
}

void TextFile::Flush() {
  if (!file_ || !writing_) return;
  if (behind_ != nullptr) {
    HandOff();
    behind_->WaitFor(ticket_);
    return;
  }
  if (pos_ == 0) return;
  size_t n = pos_;
  // Reset before the write: if it throws, the quiet close that follows does not write the same
  // bytes again.
  pos_ = 0;
  Passed(n);
  errno = 0;
  if (!file_->Write(buf_.data(), n)) throw Failure(kIoWriteError, kPlaceWrite);
}

void TextFile::Close() {
  if (!file_) return;
  Flush();
  // The WriteBehind was given a bare pointer to the file, so it must drop it before the file is
  // destroyed.
  if (behind_ != nullptr && writing_) behind_->Forget(file_.get());
  // Moved out first, so a throwing close leaves no file here for the destructor to close again.
  std::unique_ptr<File> file = std::move(file_);
  errno = 0;
  if (!file->Close()) throw MakeIoFailure(kIoWriteError, kPlaceClose, path_);
}

void TextFile::CloseQuietly() {
  if (!file_) return;
  FlushQuietly();
  if (behind_ != nullptr && writing_) behind_->Forget(file_.get());
  file_->Close();
  file_.reset();
}

// True when an LF and no CR comes before the first Ctrl-Z or the file's end; an empty file gives
// false. An LF does not end the search, since a CR in a later block still decides against it.
bool HasLfLineEnds(Env& env, std::string_view name) {
  int error = 0;
  std::unique_ptr<File> file = env.Open(name, OpenMode::kRead, &error);
  // A log that cannot be read now is not one without CR: read as CR LF,
  // an LF-only log would land whole in main.log.
  if (!file) throw MakeIoFailure(error, kPlaceNotOpen, name);
  std::vector<char> buf(TextFile::kReadBytes);
  bool lf_seen = false;
  for (;;) {
    long n = file->Read(buf.data(), buf.size());
    if (n < 0) {
      file->Close();
      throw MakeIoFailure(kIoReadError, kPlaceRead, name);
    }
    if (n == 0) break;
    size_t len = static_cast<size_t>(n);
    bool stop = false;
    if (const void* z = std::memchr(buf.data(), kCtrlZ, len)) {
      len = static_cast<size_t>(static_cast<const char*>(z) - buf.data());
      stop = true;
    }
    if (std::memchr(buf.data(), kCr, len) != nullptr) {
      lf_seen = false;
      break;
    }
    if (!lf_seen) lf_seen = std::memchr(buf.data(), kLf, len) != nullptr;
    if (stop) break;
  }
  file->Close();
  return lf_seen;
}

}  // namespace orikan
