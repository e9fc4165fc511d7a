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
    const int err = errno;
    out->append(buf, static_cast<size_t>(o - buf));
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

Decoder::Decoder(const char* to_codeset, StandIns stand_ins) {
  iconv_t cd = ::iconv_open(to_codeset, "CP932");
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
