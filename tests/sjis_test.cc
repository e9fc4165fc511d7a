// The Shift-JIS home: byte classes, LeadByteAt and the streaming CP932
// decoder (stand-ins for what does not decode, pairs split between chunks).
#include "platform/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace orikan::sjis {
namespace {

TEST(SjisBytes, LeadAndTrailRanges) {
  struct Row {
    int b;
    bool lead, trail;
  } rows[] = {
      {0x00, false, false}, {0x3F, false, false}, {0x40, false, true},
      {0x5C, false, true},  {0x7E, false, true},  {0x7F, false, false},
      {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},
      {0xA0, false, true},  {0xA5, false, true},  {0xDF, false, true},
      {0xE0, true, true},   {0xFC, true, true},   {0xFD, false, false},
      {0xFF, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsLead(static_cast<uint8_t>(r.b)), r.lead) << std::hex << r.b;
    EXPECT_EQ(IsTrail(static_cast<uint8_t>(r.b)), r.trail) << std::hex << r.b;
  }
}

TEST(SjisBytes, LeadByteAtReadsFromTheStart) {
  struct Row {
    const char* text;
    size_t p;
    bool lead;
  } rows[] = {
      {"\x82\xa0", 0, true},          // あ
      {"\x82\xa0", 1, false},         // its second byte
      {"\x82\x9f\x82\xa0", 1, false},  // ぁ: a lead-range second byte
      {"\x82\x9f\x82\xa0", 2, true},
      {"a\x95\x5c", 1, true},         // 表: 0x5C as a second byte
      {"a\x95\x5c", 2, false},
      {"\xb1\x82\xa0", 0, false},     // half-width kana
      {"\xb1\x82\xa0", 1, true},
      {"ab\x82", 2, true},            // a lead byte at the end
      {"ab", 2, false},               // past the end
  };
  for (const Row& r : rows)
    EXPECT_EQ(LeadByteAt(r.text, r.p), r.lead) << r.text << " at " << r.p;
}

// The whole input in one call.
std::string DecodeAll(std::string_view in) {
  Decoder d;
  std::string out;
  d.Decode(in, true, &out);
  return out;
}

TEST(SjisDecoder, StandIns) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"ASCII and kana", "a\\~\xb1", "a\\~\uFF71"},
      {"kanji with 0x5C second byte", "\x95\x5c\x8e\xa6", "表示"},
      {"geta mark itself", "\x81\xac", "\u3013"},
      {"unmapped pair", std::string("x\x85\x40y"), "x\u3013y"},
      {"unmapped pair in row 0xEB", "\xeb\x40", "\u3013"},
      {"user area decodes", "\xf0\x40", "\uE000"},
      {"lone 0x80", "a\x80z", "a\uFFFDz"},
      {"lone 0xA0", "\xa0", "\uFFFD"},
      {"lone 0xFD 0xFE 0xFF", "\xfd\xfe\xff", "\uFFFD\uFFFD\uFFFD"},
      {"lead byte before a non-trail", "\x81\x7f", "\uFFFD\x7f"},
      {"lead byte before LF", "\x82\n", "\uFFFD\n"},
      {"lead byte at the end", "ab\x82", "ab\uFFFD"},
      {"controls pass", std::string("\x00\x1b\r\n", 4),
       std::string("\x00\x1b\r\n", 4)},
  };
  for (const Row& r : rows) EXPECT_EQ(DecodeAll(r.in), r.out) << r.name;
}

// Every cut of a text into two chunks decodes as the whole does.
TEST(SjisDecoder, PairsSplitBetweenChunks) {
  const std::string texts[] = {
      "\x82\xa0\x82\xa2\x95\x5c",            // あい表
      std::string("\x82\x9f\x85\x40\x82"),   // ぁ, unmapped, lead at end
      "\x81\x81\x81\x7f\x80\x82\xa0",        // ≧, lead + non-trail, lone
  };
  for (const std::string& text : texts) {
    const std::string whole = DecodeAll(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      Decoder d;
      std::string out;
      d.Decode(std::string_view(text).substr(0, cut), false, &out);
      d.Decode(std::string_view(text).substr(cut), true, &out);
      EXPECT_EQ(out, whole) << "cut at " << cut;
    }
    // One byte at a time, with empty chunks between.
    Decoder d;
    std::string out;
    for (char c : text) {
      d.Decode(std::string_view(&c, 1), false, &out);
      d.Decode({}, false, &out);
    }
    d.Decode({}, true, &out);
    EXPECT_EQ(out, whole);
  }
}

// The desktop console's stand-ins: "・" for a pair the table lacks, "?" for a
// byte that is no character.
TEST(SjisDecoder, ChosenStandIns) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"\x85\x40", "\u30FB"},
      {"\xa0", "?"},
      {"\x82", "?"},
      {"\x81\x7f", "?\x7f"},
      {"a\x82\xa0", "a\u3042"},
  };
  for (const Row& r : rows) {
    Decoder d("UTF-8", {.pair = "\u30FB", .byte = "?"});
    std::string out;
    d.Decode(r.in, true, &out);
    EXPECT_EQ(out, r.out) << r.in;
  }
}

TEST(SjisEncode, TextAPersonTyped) {
  struct Row {
    std::string in;
    bool ok;
    std::string out;
  } rows[] = {
      {"abc", true, "abc"},
      {"\u8868\u793a", true, "\x95\x5c\x8e\xa6"},  // 表示: 0x5C second byte
      {"\uFF71", true, "\xb1"},                      // half-width ｱ
      {"a\u00E9b", false, "a"},                       // é has no CP932 form
      {"", true, ""},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(Encode(r.in, &out), r.ok) << r.in;
    EXPECT_EQ(out, r.out) << r.in;
  }
}

// A name for the console: the nearest CP932 text, "?" for each character
// CP932 lacks and for each byte that is no character of the codeset.
TEST(SjisEncode, NearestForTheConsole) {
  struct Row {
    const char* name;
    const char* codeset;
    std::string in;
    bool whole;
    std::string out;
  } rows[] = {
      {"ASCII", "UTF-8", "van.log", true, "van.log"},
      {"katakana", "UTF-8", "\u30ED\u30B0.log", true, "\x83\x8d\x83\x4f.log"},
      {"0x5C second byte", "UTF-8", "\u8868", true, "\x95\x5c"},
      {"half-width kana", "UTF-8", "\uFF71", true, "\xb1"},
      {"e acute lacking", "UTF-8", "caf\u00E9.log", true, "caf?.log"},
      {"a four-byte character is one ?", "UTF-8", "a\U0001F600b", true, "a?b"},
      {"Latin-1 byte, not UTF-8", "UTF-8", "caf\xe9.log", false, "caf?.log"},
      {"lone continuation bytes", "UTF-8", "a\x80\xbfz", false, "a??z"},
      {"cut at the end", "UTF-8", "a\xe3\x83", false, "a??"},
      {"Shift-JIS bytes read as UTF-8", "UTF-8", "\x83\x8d\x83\x4f", false,
       "???O"},
      {"controls pass", "UTF-8", "\x1b[1m", true, "\x1b[1m"},
      {"EUC-JP", "EUC-JP", "\xa5\xed\xa5\xb0", true, "\x83\x8d\x83\x4f"},
      {"CP932 itself", "CP932", "\x95\x5c\xb1", true, "\x95\x5c\xb1"},
      {"CP932 lone 0x80", "CP932", "a\x80", false, "a?"},
      {"an unknown codeset reads as UTF-8", "NO-SUCH-CODESET", "\u30B0", true,
       "\x83\x4f"},
      {"no codeset named reads as UTF-8", "", "\u30B0", true, "\x83\x4f"},
      {"empty", "UTF-8", "", true, ""},
  };
  for (const Row& r : rows) {
    std::string out = "<";
    EXPECT_EQ(EncodeNearest(r.in, r.codeset, &out), r.whole) << r.name;
    EXPECT_EQ(out, "<" + r.out) << r.name;
  }
}

TEST(SjisDecoder, OtherCodesets) {
  Decoder euc("EUC-JP");
  ASSERT_TRUE(euc.ok());
  std::string out;
  euc.Decode("\x82\xa0\x85\x40", true, &out);
  EXPECT_EQ(out, "\xa4\xa2\xa2\xae");  // あ and 〓 in EUC-JP
}

}  // namespace
}  // namespace orikan::sjis
