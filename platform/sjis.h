// Shift-JIS (code page 932) in one place: the byte classes the whole program
// shares, the decoder that turns CP932 bytes into text for a person
// (glibc iconv's "CP932" table), a chunk at a time, and the encoders back.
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
