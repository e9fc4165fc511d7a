// The UTF-8 to CP932 encoder a log saved as UTF-8 is read through: the
// sequence rule it judges bytes by, what becomes 〓, the byte order mark,
// and sequences split between chunks at every place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sjis.h"

namespace orikan::sjis {
namespace {

TEST(Utf8Sequence, WellFormedCutAndIllFormed) {
  using S = Utf8Sequence;
  struct Row {
    const char* name;
    std::string in;
    S kind;
    // The whole character for kValid, all the bytes there are for kCut, and for kInvalid the bytes
    // to skip before reading again.
    size_t length;
  } rows[] = {
      {"ASCII", "a", S::kValid, 1},
      {"NUL", std::string(1, '\0'), S::kValid, 1},
      {"two bytes", "\xC2\xA2", S::kValid, 2},
      {"three bytes, more after", "\xE3\x81\x82z", S::kValid, 3},
      {"lowest three-byte E0 A0 80", "\xE0\xA0\x80", S::kValid, 3},
      {"four bytes", "\xF0\x9F\x98\x80", S::kValid, 4},
      {"highest, U+10FFFF", "\xF4\x8F\xBF\xBF", S::kValid, 4},
      {"cut after one of three", "\xE3", S::kCut, 1},
      {"cut after two of three", "\xE3\x81", S::kCut, 2},
      {"cut after three of four", "\xF0\x9F\x98", S::kCut, 3},
      {"continuation byte", "\x80", S::kInvalid, 1},
      {"C0 never starts one", "\xC0\x80", S::kInvalid, 1},
      {"C1 never starts one", "\xC1\xBF", S::kInvalid, 1},
      {"F5 never starts one", "\xF5\x80\x80\x80", S::kInvalid, 1},
      {"FF", "\xFF", S::kInvalid, 1},
      {"overlong three-byte E0 9F", "\xE0\x9F\x80", S::kInvalid, 1},
      {"surrogate ED A0", "\xED\xA0\x80", S::kInvalid, 1},
      {"overlong four-byte F0 8F", "\xF0\x8F\x80\x80", S::kInvalid, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", S::kInvalid, 1},
      {"broken after two of three", "\xE3\x81z", S::kInvalid, 2},
      {"broken after three of four", "\xF0\x9F\x98z", S::kInvalid, 3},
      {"Shift-JIS あ", "\x82\xA0", S::kInvalid, 1},
  };
  for (const Row& r : rows) {
    // No row expects 99, so a call that leaves the length unset fails here.
    size_t length = 99;
    EXPECT_EQ(ReadUtf8Sequence(r.in, &length), r.kind) << r.name;
    EXPECT_EQ(length, r.length) << r.name;
  }
}

// One call of `e` on `in`, into a buffer of exactly the room MaxOutput
// promises with a guard after it that must stay untouched.
std::string EncodeChunk(Encoder& e, std::string_view in, bool last) {
  const size_t room = Encoder::MaxOutput(in.size());
  // The 16 bytes after the room are the guard. Their fill is checked after the call, so a write
  // past MaxOutput shows up as a failed test.
  std::vector<char> buf(room + 16, '\x5A');
  const size_t n = e.Encode(in, last, buf.data());
  EXPECT_LE(n, room);
  for (size_t i = room; i < buf.size(); ++i)
    EXPECT_EQ(buf[i], '\x5A') << "written past the room at " << i;
  // Built with a count, not as a C string, because the output may hold NUL bytes.
  return std::string(buf.data(), n);
}

std::string EncodeWhole(std::string_view in) {
  Encoder e;
  return EncodeChunk(e, in, true);
}

// Ends with an empty last chunk, so the encoder learns that the text is over only after it has
// taken every byte. A cut sequence such as E3 81 must therefore stay held until that call and
// become its 〓 there.
std::string EncodeByteByByte(std::string_view in) {
  Encoder e;
  std::string out;
  // The view points at the loop's own copy of one byte, which is gone by the next round. The
  // encoder has to keep unfinished bytes itself and cannot look back into an earlier chunk.
  for (char c : in) out += EncodeChunk(e, std::string_view(&c, 1), false);
  out += EncodeChunk(e, "", true);
  return out;
}

// `at` may run from 0 to the size of the text, both included; substr throws beyond that. The two
// ends give an empty first chunk and an empty last one.
std::string EncodeSplitAt(std::string_view in, size_t at) {
  Encoder e;
  std::string out = EncodeChunk(e, in.substr(0, at), false);
  out += EncodeChunk(e, in.substr(at), true);
  return out;
}

// The geta mark (〓) in CP932.
const std::string kGeta = "\x81\xAC";

TEST(SjisEncoder, CharactersStandInsAndTheByteOrderMark) {
  struct Row {
    const char* name;
    // A std::string with a given length where the text holds a NUL; a plain literal would end
    // there.
    std::string in;   // UTF-8 (or bytes that are not)
    std::string out;  // CP932
  } rows[] = {
      {"ASCII and controls pass", std::string("a\\~\x00\x1b\x08\x1a\r\n", 9),
       std::string("a\\~\x00\x1b\x08\x1a\r\n", 9)},
      {"hiragana", "あい", "\x82\xA0\x82\xA2"},
      {"kanji with 0x5C second byte (表)", "表", "\x95\x5C"},
      {"half-width kana", "ｱﾝ", "\xB1\xDD"},
      {"full-width space", "　", "\x81\x40"},
      {"the geta mark itself", "〓", kGeta},
      {"U+FFFD", "x\uFFFDy", "x" + kGeta + "y"},
      {"a character CP932 lacks (é)", "caf\u00E9", "caf" + kGeta},
      {"a four-byte character", "\U0001F600!", kGeta + "!"},
      {"Hangul", "\uD55C", kGeta},
      {"NEC-selected IBM extension becomes the IBM code (纊)", "\u7E8A",
       "\xFA\x5C"},
      {"Roman numeral I stays in NEC row 13", "\u2160", "\x87\x54"},
      {"≒ gets its standard code", "\u2252", "\x81\xE0"},
      {"not-sign gets its standard code", "\uFFE2", "\x81\xCA"},
      {"byte order mark dropped", "\xEF\xBB\xBFok", "ok"},
      {"byte order mark alone", "\xEF\xBB\xBF", ""},
      {"byte order mark before Japanese", "\xEF\xBB\xBFあ", "\x82\xA0"},
      {"a later byte order mark is a character CP932 lacks", "a\xEF\xBB\xBF",
       "a" + kGeta},
      {"only the first of two marks is dropped", "\xEF\xBB\xBF\xEF\xBB\xBF!",
       kGeta + "!"},
      {"a lone continuation byte", "a\x80z", "a" + kGeta + "z"},
      {"an overlong NUL is two stand-ins", "\xC0\x80", kGeta + kGeta},
      {"an encoded surrogate is three", "\xED\xA0\x80", kGeta + kGeta + kGeta},
      {"past U+10FFFF is four", "\xF4\x90\x80\x80",
       kGeta + kGeta + kGeta + kGeta},
      {"a sequence broken by ASCII", "\xE3\x81z", kGeta + "z"},
      {"a sequence broken by a new one", "\xE3\x81\xE3\x81\x82",
       kGeta + "\x82\xA0"},
      {"a cut sequence at the end", "ab\xE3\x81", "ab" + kGeta},
      {"a cut mark at the end", "\xEF\xBB", kGeta},
      {"Shift-JIS bytes are not UTF-8", "\x82\xA0", kGeta + kGeta},
      {"CR LF between lines", "あ\r\nい\r\n", "\x82\xA0\r\n\x82\xA2\r\n"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EncodeWhole(r.in), r.out) << r.name;
    EXPECT_EQ(EncodeByteByByte(r.in), r.out) << r.name << ", byte by byte";
    // Every split must give the result of the whole text, also one inside the byte order mark,
    // where EF BB has to wait until BF decides whether it is dropped.
    for (size_t at = 0; at <= r.in.size(); ++at)
      EXPECT_EQ(EncodeSplitAt(r.in, at), r.out)
          << r.name << ", split at " << at;
  }
}

TEST(SjisEncoder, AnUnfinishedSequenceWaitsForTheNextChunk) {
  Encoder e;
  // E3 opens a three-byte character, so only the "a" before it can come out yet.
  EXPECT_EQ(EncodeChunk(e, "a\xE3", false), "a");
  EXPECT_EQ(EncodeChunk(e, "\x81", false), "");
  // 82 completes E3 81 82, which is あ, and "!" follows in the same call.
  EXPECT_EQ(EncodeChunk(e, "\x82!", false), "\x82\xA0!");
  EXPECT_EQ(EncodeChunk(e, "", true), "");
}

TEST(SjisEncoder, ResetStartsANewText) {
  Encoder e;
  EXPECT_EQ(EncodeChunk(e, "x\xE3\x81", false), "x");
  e.Reset();  // the held bytes are forgotten, a mark is dropped again
  // Had the held E3 81 survived, a 〓 would come first; had the encoder still thought itself inside
  // a text, the mark would become 〓 instead of vanishing.
  EXPECT_EQ(EncodeChunk(e, "\xEF\xBB\xBFy", true), "y");
}

TEST(SjisEncoder, ALargeChunkOfEverything) {
  // Many characters in one call: iconv's runs and the stand-ins between
  // them, as a 64 KiB read of a log gives them.
  std::string in, out;
  // Each round adds 14 bytes of input and 11 of output, so the whole input is 56000 bytes.
  for (int i = 0; i < 4000; ++i) {
    in += "表示\u00E9ｱ\xFF\r\n";
    out += "\x95\x5C\x8E\xA6" + kGeta + "\xB1" + kGeta + "\r\n";
  }
  EXPECT_EQ(EncodeWhole(in), out);
  // The cut falls at byte 28001, one byte into the 表 that opens round 2001, so a character is
  // split in the middle of the large text.
  EXPECT_EQ(EncodeSplitAt(in, in.size() / 2 + 1), out);
}

}  // namespace
}  // namespace orikan::sjis
