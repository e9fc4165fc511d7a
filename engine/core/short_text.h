// ShortText: a Shift-JIS byte string of at most 255 bytes held in place,
// and the three kinds of line test (is, begins with, contains).
//
// Positions in the host's terms are 1-based; the At()/Sub() helpers take
// 1-based positions so that code can be read against the line shapes.
// A test that would reach past the end of a line is false, and a range past
// the end is empty: positional tests never read outside the text.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orikan {

class ShortText {
 public:
  static constexpr int kMax = 255;

  ShortText() = default;
  ShortText(std::string_view s) { Assign(s); }  // NOLINT: texts convert freely
  ShortText(const char* s) { Assign(s); }       // NOLINT
  ShortText(const std::string& s) { Assign(s); }  // NOLINT

  // Replace the content; bytes past 255 are cut.
  void Assign(std::string_view s) {
    size_t n = s.size() > kMax ? kMax : s.size();
    if (n) std::memmove(bytes_, s.data(), n);
    len_ = static_cast<uint8_t>(n);
  }
  // Replace the content with the n <= 255 bytes at `src`, copied 32 bytes
  // at a time: one or two wide copies for the usual line, where a copy of
  // the exact size costs far more. REQUIRES: `src` can be read up to the
  // next multiple of 32 bytes (kPadding) past its n bytes.
  static constexpr size_t kPadding = 32;
  void AssignPadded(const char* src, size_t n) {
    CopyPadded(reinterpret_cast<char*>(bytes_), src, n);
    len_ = static_cast<uint8_t>(n);
  }
  // Copy n bytes 32 at a time. REQUIRES: both `out` and `src` reach to
  // the next multiple of 32 bytes past their n bytes.
  static void CopyPadded(char* out, const char* src, size_t n) {
    for (size_t i = 0; i < n; i += kPadding)
      std::memcpy(out + i, src + i, kPadding);
  }
  ShortText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  ShortText& operator=(const char* s) { return *this = std::string_view(s); }
  ShortText& operator=(const std::string& s) {
    return *this = std::string_view(s);
  }
  // Append; what would pass 255 bytes is cut.
  ShortText& Append(std::string_view s) {
    size_t room = kMax - len_;
    size_t n = s.size() > room ? room : s.size();
    if (n) std::memmove(bytes_ + len_, s.data(), n);
    len_ = static_cast<uint8_t>(len_ + n);
    return *this;
  }
  ShortText& operator+=(std::string_view s) { return Append(s); }
  void Clear() { len_ = 0; }
  void Truncate(int n) {
    if (n >= 0 && n < len_) len_ = static_cast<uint8_t>(n);
  }
  // Delete `count` bytes from 1-based position `pos` (clamped to the text).
  void Delete(int pos, int count) {
    if (pos < 1 || pos > len_ || count <= 0) return;
    int start = pos - 1;
    if (count > len_ - start) count = len_ - start;
    std::memmove(bytes_ + start, bytes_ + start + count, len_ - start - count);
    len_ = static_cast<uint8_t>(len_ - count);
  }
  // Insert before 1-based position `pos`; bytes past 255 are cut.
  void Insert(int pos, std::string_view s);

  int size() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return reinterpret_cast<const char*>(bytes_); }
  char* mutable_data() { return reinterpret_cast<char*>(bytes_); }
  void set_size(int n) {
    len_ = static_cast<uint8_t>(n < 0 ? 0 : (n > kMax ? kMax : n));
  }
  std::string_view view() const { return {data(), len_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  // Byte at 1-based position `pos`, or 0 outside the text.
  uint8_t At(int pos) const {
    return pos >= 1 && pos <= len_ ? bytes_[pos - 1] : 0;
  }
  uint8_t Last() const { return len_ ? bytes_[len_ - 1] : 0; }
  // Bytes from 1-based `pos`, at most `count` of them; empty past the end.
  std::string_view Sub(int pos, int count = kMax) const {
    if (pos < 1 || pos > len_ || count <= 0) return {};
    int avail = len_ - (pos - 1);
    return {data() + pos - 1,
            static_cast<size_t>(count < avail ? count : avail)};
  }

 private:
  uint8_t len_ = 0;
  uint8_t bytes_[kMax + 1];
};

inline bool operator==(const ShortText& a, const ShortText& b) {
  return a.view() == b.view();
}

// The line is exactly the text. (The first-byte test is only a quick
// rejection: most lines differ from most texts there.)
inline bool Is(std::string_view line, std::string_view text) {
  return line.size() == text.size() &&
         (text.empty() ||
          (line[0] == text[0] &&
           std::memcmp(line.data(), text.data(), text.size()) == 0));
}
// The line's first len(text) bytes are the text; a shorter line never is.
inline bool BeginsWith(std::string_view line, std::string_view text) {
  return line.size() >= text.size() &&
         (text.empty() ||
          (line[0] == text[0] &&
           std::memcmp(line.data(), text.data(), text.size()) == 0));
}
// The line holds the text at 1-based position `pos`; false past the end.
inline bool HasAt(std::string_view line, int pos, std::string_view text) {
  return pos >= 1 && line.size() >= pos - 1 + text.size() &&
         std::memcmp(line.data() + pos - 1, text.data(), text.size()) == 0;
}
// 1-based position of the first occurrence of `text` (byte-wise), 0 if none.
int Find(std::string_view line, std::string_view text);
// 1-based position of the first byte `b`, 0 if none. 16 bytes at a time
// inline, the last 16 read again where the line does not fill them: the
// per-line tests ask it of short lines, where a call of memchr costs more
// than the search itself.
inline int FindByte(std::string_view line, char b) {
  const size_t n = line.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i wanted = _mm_set1_epi8(b);
    const char* p = line.data();
    for (size_t i = 0;; i += 16) {
      if (i + 16 > n) i = n - 16;  // the tail, overlapping bytes already seen
      const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), wanted)));
      if (bits != 0) return static_cast<int>(i) + std::countr_zero(bits) + 1;
      if (i + 16 == n) return 0;
    }
  }
#endif
  for (size_t i = 0; i < n; ++i)
    if (line[i] == b) return static_cast<int>(i) + 1;
  return 0;
}
inline bool Contains(std::string_view line, std::string_view text) {
  return Find(line, text) != 0;
}
inline bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace orikan
