// Shift-JIS (code page 932) in one place: the byte classes the whole program
// shares, the decoder that turns CP932 bytes into text for a person
// (glibc iconv's "CP932" table), a chunk at a time, and the encoders back
// (among them the one a log saved as UTF-8 is read through).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orikan::sjis {

// 0x81-0x9F and 0xE0-0xFC: the byte value alone, never its neighbours.
inline bool IsLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// 0x40-0x7E and 0x80-0xFC.
inline bool IsTrail(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Whether byte `p` (0-based) of `text` is the first byte of a double-byte
// character when the text is read from its start: a lead-range byte right
// after a lead byte is that character's second byte. False past the end.
bool LeadByteAt(std::string_view text, size_t p);

// UTF-8 text into CP932 bytes appended to *out, for text a person typed or
// a test wrote. False when some character has no CP932 form (or iconv knows
// no CP932); *out then holds the bytes before it.
bool Encode(std::string_view utf8, std::string* out);

// Text of `codeset` (an iconv name; read as UTF-8 when it is empty or
// iconv does not know it) into CP932 bytes appended to *out, as near as CP932 comes: each
// character CP932 lacks becomes "?", and so does each byte that is no
// character of `codeset`. True when every byte was a character of `codeset`
// (whether or not CP932 has it); false when some byte was not, or when iconv
// knows no CP932 (every byte but printable ASCII is then "?").
bool EncodeNearest(std::string_view text, const char* codeset,
                   std::string* out);

// How the UTF-8 sequence at the start of `text` reads, by Unicode's rule of
// well-formed sequences (no overlong form, no surrogate, nothing past
// U+10FFFF). *length is the whole sequence for kValid; all of `text` for
// kCut (a well-formed start that the text ends in); for kInvalid the bytes
// one stand-in replaces: the longest well-formed start, at least one byte.
// REQUIRES: !text.empty().
enum class Utf8Sequence { kValid, kCut, kInvalid };
Utf8Sequence ReadUtf8Sequence(std::string_view text, size_t* length);

// The stand-in for what cannot be encoded: 〓 (the geta mark).
inline constexpr std::string_view kGetaMark = "\x81\xac";

// A streaming UTF-8 to CP932 encoder (glibc iconv's "CP932" table), for a
// text saved as UTF-8 that is read as the Shift-JIS text it was made from.
// Feed it the bytes of one text in chunks of any size; a sequence split
// between two chunks comes out whole. A byte order mark at the start of the
// text is dropped; a character CP932 lacks (U+FFFD among them) and each
// ill-formed part (ReadUtf8Sequence) become 〓. It writes into the caller's
// buffer and allocates nothing per call. Not thread-safe; one encoder per
// text at a time.
class Encoder {
 public:
  // The most bytes of an unfinished sequence held between two calls.
  static constexpr size_t kMaxHeld = 3;
  // The room Encode needs for `n` bytes in: each byte, a held one too,
  // gives at most two.
  static constexpr size_t MaxOutput(size_t n) { return 2 * (n + kMaxHeld); }

  // When iconv knows no CP932, ok() is false: ASCII still passes and every
  // other character becomes 〓.
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool ok() const { return cd_ != nullptr; }

  // Encode `in` into `out`, which has room for MaxOutput(in.size()) bytes;
  // returns the count written. Unless `last`, an unfinished sequence at the
  // end of `in` is held back for the next call; with `last` it becomes 〓.
  size_t Encode(std::string_view in, bool last, char* out);
  // Start a new text: nothing held, a byte order mark dropped again.
  void Reset() {
    held_size_ = 0;
    at_start_ = true;
  }

 private:
  // Encode [p, end) with nothing held; may hold back an unfinished end.
  char* EncodeSpan(const char* p, const char* end, bool last, char* out);
  // One whole, well-formed sequence: its CP932 bytes, or 〓.
  char* EncodeOne(const char* p, size_t n, char* out);

  void* cd_ = nullptr;  // iconv_t
  char held_[kMaxHeld + 1];
  size_t held_size_ = 0;
  bool at_start_ = true;  // nothing decided yet: a byte order mark may come
};

// What a decoder writes for bytes that do not decode, given in UTF-8.
struct StandIns {
  const char* pair = "\u3013";  // a double-byte pair the table lacks: 〓
  const char* byte = "\uFFFD";  // any other undecodable byte
};

// A streaming CP932 decoder. Feed it the bytes of one text in chunks of any
// size; a character split between two chunks comes out whole. A double-byte
// pair the table lacks becomes the pair stand-in (by default U+3013, 〓), any
// other byte that does not decode the byte stand-in (by default U+FFFD), both
// in the target codeset (or "??" and "?" where it has neither).
// Not thread-safe; one decoder per text at a time.
class Decoder {
 public:
  // Decode into `to_codeset` (an iconv name). When iconv knows neither that
  // codeset nor CP932, ok() is false and every byte decodes as "?".
  explicit Decoder(const char* to_codeset = "UTF-8", StandIns stand_ins = {});
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool ok() const { return cd_ != nullptr; }

  // Append the text of `in` to *out. Unless `last`, a lead byte at the end
  // of `in` is held back for the next call; with `last` it is undecodable.
  void Decode(std::string_view in, bool last, std::string* out);
  // Forget a held-back byte: the next call starts a new text.
  void Reset() { held_ = -1; }

 private:
  // Decode [p, end) with nothing held; may hold back the last byte.
  void DecodeSpan(const char* p, const char* end, bool last, std::string* out);

  void* cd_ = nullptr;  // iconv_t
  int held_ = -1;       // a lead byte waiting for its pair, or -1
  std::string pair_stand_in_;
  std::string byte_stand_in_;
};

}  // namespace orikan::sjis
