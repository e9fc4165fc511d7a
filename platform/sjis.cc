#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>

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
