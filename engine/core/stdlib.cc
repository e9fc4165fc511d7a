/*
 * Turns numbers into padded decimal text and normalizes blanks in ShortText values. FormatCounter
 * produces the digits that FormatNumber pads, and IncrementCounter advances such text in place
 * without dividing again. The trims expand wide spaces on a copy, so the caller's text stays
 * unchanged.
 */
#include "engine/core/stdlib.h"

#include <algorithm>
#include <cstring>

namespace orikan {

ShortText FormatNumber(int64_t v, int width) {
  // Width 0 asks for bare digits, since a CounterText stops at 24 bytes and width may be larger.
  const CounterText digits = FormatCounter(v, 0);
  ShortText out;
  for (int i = digits.size; i < width && out.size() < ShortText::kMax; ++i)
    out += " ";
  out += digits.view();
  return out;
}

CounterText FormatCounter(int64_t v, int width) {
  CounterText out;
  char buf[24];
  int pos = sizeof buf;
  // Negating as unsigned keeps the lowest int64_t value defined: its magnitude, 2^63, does not fit
  // the signed type.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    buf[--pos] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[--pos] = '-';
  int digits = static_cast<int>(sizeof buf) - pos;
  int pad = width > digits ? width - digits : 0;
  if (pad > static_cast<int>(sizeof out.bytes) - digits)
    pad = static_cast<int>(sizeof out.bytes) - digits;
  std::memset(out.bytes, ' ', pad);
  std::memcpy(out.bytes + pad, buf + pos, digits);
  out.size = pad + digits;
  return out;
}

int IncrementCounter(CounterText& t) {
  // The carry runs right to left: in width 4, "  99" turns both nines to zeros, then the blank to
  // 1, giving " 100" and returning 1.
  for (int i = t.size - 1; i >= 0; --i) {
    char& c = t.bytes[i];
    if (c == ' ') {
      c = '1';
      return i;
    }
    if (c != '9') {
      ++c;
      return i;
    }
    c = '0';
  }
  // All nines and no padding left: the number grows by one digit.
  if (t.size < static_cast<int>(sizeof t.bytes)) {
    std::memmove(t.bytes + 1, t.bytes, t.size);
    t.bytes[0] = '1';
    ++t.size;
  }
  return 0;
}

void ExpandWideSpaces(ShortText& t) {
  char* p = t.mutable_data();
  // Two bytes replace two, so the length and later positions hold.
  for (int i = 0; i + 1 < t.size(); ++i) {
    if (static_cast<uint8_t>(p[i]) == 0x81 && p[i + 1] == 0x40) {
      p[i] = ' ';
      p[i + 1] = ' ';
    }
  }
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

ShortText TrimLeft(const ShortText& t) {
  if (t.empty()) return t;
  ShortText copy = t;
  ExpandWideSpaces(copy);
  int i = 0;
  while (i < copy.size() && IsBlank(copy.data()[i])) ++i;
  return ShortText(copy.view().substr(i));
}

ShortText TrimRight(const ShortText& t) {
  if (t.empty()) return t;
  ShortText copy = t;
  ExpandWideSpaces(copy);
  int n = copy.size();
  while (n > 0 && IsBlank(copy.data()[n - 1])) --n;
  copy.set_size(n);
  return copy;
}

ShortText TrimBoth(const ShortText& t) {
  if (t.empty()) return t;
  return TrimLeft(TrimRight(t));
}

ShortText SpacesToZeros(const ShortText& t) {
  ShortText out = t;
  char* p = out.mutable_data();
  for (int i = 0; i < out.size(); ++i)
    if (p[i] == ' ') p[i] = '0';
  return out;
}

ShortText FileTimeText(Env& env, std::string_view name) {
  FileTime ft;
  // A failed read resets the whole struct, so no partly filled field reaches the text.
  if (!env.ModTime(name, &ft)) ft = FileTime{};
  ShortText out = FormatNumber(ft.year, 4);
  out += ".";
  out += FormatNumber(ft.month, 2);
  out += ".";
  out += FormatNumber(ft.day, 2);
  out += " ";
  // Hour 7 is formatted as " 7" and then becomes "07".
  out += SpacesToZeros(FormatNumber(ft.hour, 2));
  out += ":";
  out += SpacesToZeros(FormatNumber(ft.minute, 2));
  return out;
}

}  // namespace orikan
