#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace orikan::sjis {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// `utf8` in `codeset`, or `fallback` when that codeset cannot hold it.
std::string StandIn(const char* codeset, std::string_view utf8,
                    const char* fallback) {
  iconv_t cd = ::iconv_open(codeset, "UTF-8");
  if (cd == kNoIconv) return fallback;
  char buf[16];
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* o = buf;
  size_t o_left = sizeof buf;
  const size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
  ::iconv_close(cd);
  if (r == static_cast<size_t>(-1) || o == buf) return fallback;
  return std::string(buf, static_cast<size_t>(o - buf));
}

}  // namespace

bool LeadByteAt(std::string_view text, size_t p) {
  if (p >= text.size()) return false;
  bool lead = false;
  // The scan starts at byte 0 because lead and trail ranges overlap. In 0x83 0x83 0x83 the flag
  // runs true, false, true: bytes 0 and 2 begin characters, byte 1 ends one.
  for (size_t i = 0; i <= p; ++i)
    lead = IsLead(static_cast<uint8_t>(text[i])) ? !lead : false;
  return lead;
}

bool Encode(std::string_view utf8, std::string* out) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == kNoIconv) return false;
  char buf[1024];
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  bool ok = true;
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    const size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
    // Saved before append, which may allocate and change errno.
    const int err = errno;
    out->append(buf, static_cast<size_t>(o - buf));
    // E2BIG only means that buf is full; iconv has moved `in` forward, so the next round continues
    // from there.
    if (r == static_cast<size_t>(-1) && err != E2BIG) {
      ok = false;
      break;
    }
  }
  ::iconv_close(cd);
  return ok;
}

namespace {

// Run `cd` over `in`, appending what it makes to *out. At each input it
// cannot take (a byte that is no character, or for a target that lacks it,
// one character of `step` bytes), `stand_in` is appended and `step` bytes
// are passed over. True when no input was passed over so.
bool ConvertWithStandIns(iconv_t cd, std::string_view in, size_t step,
                         std::string_view stand_in, std::string* out) {
  char buf[1024];
  char* p = const_cast<char*>(in.data());
  size_t left = in.size();
  bool whole = true;
  while (left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    const size_t r = ::iconv(cd, &p, &left, &o, &o_left);
    const int err = errno;
    out->append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off by the end.
    const size_t skip = step < left ? step : left;
    out->append(stand_in);
    p += skip;
    left -= skip;
    whole = false;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  ::iconv(cd, nullptr, nullptr, &o, &o_left);  // a stateful codeset's end
  out->append(buf, static_cast<size_t>(o - buf));
  return whole;
}

}  // namespace

bool EncodeNearest(std::string_view text, const char* codeset,
                   std::string* out) {
  // Two steps, through UTF-32, so that a byte that is no character and a
  // character CP932 lacks (iconv's EILSEQ both) are each passed over whole.
  // iconv reads "" as the program's locale, which is not the user's here.
  if (*codeset == '\0') codeset = "UTF-8";
  iconv_t to_ucs = ::iconv_open("UTF-32LE", codeset);
  if (to_ucs == kNoIconv) to_ucs = ::iconv_open("UTF-32LE", "UTF-8");
  iconv_t to_sjis = ::iconv_open("CP932", "UTF-32LE");
  if (to_ucs == kNoIconv || to_sjis == kNoIconv) {
    if (to_ucs != kNoIconv) ::iconv_close(to_ucs);
    if (to_sjis != kNoIconv) ::iconv_close(to_sjis);
    for (char c : text) *out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return false;
  }
  std::string ucs;
  const bool whole = ConvertWithStandIns(
      to_ucs, text, 1, std::string_view("?\0\0\0", 4), &ucs);
  ConvertWithStandIns(to_sjis, ucs, 4, "?", out);
  ::iconv_close(to_ucs);
  ::iconv_close(to_sjis);
  return whole;
}

Utf8Sequence ReadUtf8Sequence(std::string_view text, size_t* length) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t b = p[0];
  size_t need = 0;
  // The range the second byte must fall in; later ones are 0x80-0xBF.
  uint8_t low = 0x80, high = 0xBF;
  if (b < 0x80) {
    need = 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) low = 0x90;   // no overlong form
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    *length = 1;  // a continuation byte, C0, C1 or F5-FF
    return Utf8Sequence::kInvalid;
  }
  for (size_t i = 1; i < need; ++i) {
    if (i == text.size()) {
      *length = i;
      return Utf8Sequence::kCut;
    }
    const uint8_t c = p[i];
    const bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) {
      *length = i;
      return Utf8Sequence::kInvalid;
    }
  }
  *length = need;
  return Utf8Sequence::kValid;
}

Encoder::Encoder() {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd != kNoIconv) cd_ = cd;
}

Encoder::~Encoder() {
  if (cd_ != nullptr) ::iconv_close(static_cast<iconv_t>(cd_));
}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char* PutGeta(char* out) {
  out[0] = kGetaMark[0];
  out[1] = kGetaMark[1];
  return out + 2;
}
}  // namespace

size_t Encoder::Encode(std::string_view in, bool last, char* out) {
  char* o = out;
  const char* p = in.data();
  const char* end = p + in.size();
  // A sequence begun in an earlier chunk is completed a byte at a time.
  while (held_size_ > 0 && p < end) {
    held_[held_size_++] = *p++;
    size_t n = 0;
    const Utf8Sequence kind =
        ReadUtf8Sequence(std::string_view(held_, held_size_), &n);
    if (kind == Utf8Sequence::kCut) continue;
    if (kind == Utf8Sequence::kValid) {
      if (!(at_start_ && std::string_view(held_, n) == kByteOrderMark))
        o = EncodeOne(held_, n, o);
    } else {
      // The held bytes were a well-formed start, so only the byte just
      // taken broke it: it is read again as the start of what follows.
      o = PutGeta(o);
      p -= held_size_ - n;
    }
    held_size_ = 0;
    at_start_ = false;
  }
  if (held_size_ > 0) {
    if (last) {
      o = PutGeta(o);
      held_size_ = 0;
    }
    return static_cast<size_t>(o - out);
  }
  return static_cast<size_t>(EncodeSpan(p, end, last, o) - out);
}

char* Encoder::EncodeSpan(const char* p, const char* end, bool last,
                          char* out) {
  if (at_start_ && p < end) {
    size_t n = 0;
    const Utf8Sequence kind =
        ReadUtf8Sequence(std::string_view(p, end - p), &n);
    if (kind == Utf8Sequence::kCut && !last) {
      std::memcpy(held_, p, n);  // a mark may still be on its way
      held_size_ = n;
      return out;
    }
    if (kind == Utf8Sequence::kValid &&
        std::string_view(p, n) == kByteOrderMark)
      p += n;
    at_start_ = false;
  }
  while (p < end) {
    if (cd_ != nullptr) {
      char* in = const_cast<char*>(p);
      size_t in_left = static_cast<size_t>(end - p);
      // A character's CP932 bytes never outnumber its UTF-8 bytes, and the
      // caller's room (MaxOutput) is larger still: no E2BIG.
      size_t out_left = in_left;
      const size_t r =
          ::iconv(static_cast<iconv_t>(cd_), &in, &in_left, &out, &out_left);
      p = in;
      if (r != static_cast<size_t>(-1)) break;
    } else if (static_cast<uint8_t>(*p) < 0x80) {
      *out++ = *p++;
      continue;
    }
    // Stopped at something iconv could not take: the rules of
    // ReadUtf8Sequence decide what it is, whatever iconv's reason.
    size_t n = 0;
    const Utf8Sequence kind =
        ReadUtf8Sequence(std::string_view(p, end - p), &n);
    if (kind == Utf8Sequence::kCut && !last) {
      std::memcpy(held_, p, n);
      held_size_ = n;
      break;
    }
    // A character CP932 lacks, an ill-formed part, or a cut last one.
    out = PutGeta(out);
    p += n;
  }
  return out;
}

char* Encoder::EncodeOne(const char* p, size_t n, char* out) {
  if (n == 1 && static_cast<uint8_t>(*p) < 0x80) {
    *out = *p;
    return out + 1;
  }
  if (cd_ == nullptr) return PutGeta(out);
  char* in = const_cast<char*>(p);
  size_t in_left = n;
  char* o = out;
  size_t out_left = MaxOutput(n);
  if (::iconv(static_cast<iconv_t>(cd_), &in, &in_left, &o, &out_left) ==
          static_cast<size_t>(-1) ||
      in_left != 0)
    return PutGeta(out);
  return o;
}

Decoder::Decoder(const char* to_codeset, StandIns stand_ins) {
  iconv_t cd = ::iconv_open(to_codeset, "CP932");
  // iconv_open fails with -1, not null; cd_ then stays null, the value that ok() and DecodeSpan
  // test.
  if (cd != kNoIconv) cd_ = cd;
  pair_stand_in_ = StandIn(to_codeset, stand_ins.pair, "??");
  byte_stand_in_ = StandIn(to_codeset, stand_ins.byte, "?");
}

Decoder::~Decoder() {
  if (cd_ != nullptr) ::iconv_close(static_cast<iconv_t>(cd_));
}

void Decoder::Decode(std::string_view in, bool last, std::string* out) {
  const char* p = in.data();
  const char* end = p + in.size();
  // A held lead byte goes with the first byte of this chunk; when that pair
  // does not decode, its second byte may be held in turn.
  while (held_ >= 0 && p < end) {
    const char pair[2] = {static_cast<char>(held_), *p++};
    held_ = -1;
    DecodeSpan(pair, pair + 2, last && p == end, out);
  }
  if (held_ >= 0) {
    if (last) {
      held_ = -1;
      out->append(byte_stand_in_);
    }
    return;
  }
  DecodeSpan(p, end, last, out);
}

void Decoder::DecodeSpan(const char* p, const char* end, bool last,
                         std::string* out) {
  char buf[4096];
  while (p < end) {
    if (cd_ == nullptr) {
      out->append(static_cast<size_t>(end - p), '?');
      return;
    }
    char* in = const_cast<char*>(p);
    size_t in_left = static_cast<size_t>(end - p);
    char* o = buf;
    size_t o_left = sizeof buf;
    const size_t r =
        ::iconv(static_cast<iconv_t>(cd_), &in, &in_left, &o, &o_left);
    const int err = errno;
    out->append(buf, static_cast<size_t>(o - buf));
    p = in;
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
    const uint8_t b = static_cast<uint8_t>(*p);
    const bool lead = IsLead(b);
    if (lead && p + 1 == end) {
      // The first half of a pair whose second half is in the next chunk.
      if (!last) {
        held_ = b;
        return;
      }
      out->append(byte_stand_in_);
      return;
    }
    // A pair is skipped whole, but for 0x81 0x20 only the 0x81 is replaced and the space is
    // decoded in the next round.
    if (lead && IsTrail(static_cast<uint8_t>(p[1]))) {
      out->append(pair_stand_in_);
      p += 2;
    } else {
      out->append(byte_stand_in_);
      p += 1;
    }
  }
}

}  // namespace orikan::sjis
