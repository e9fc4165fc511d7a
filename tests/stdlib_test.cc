// Byte tests, trims, number formatting and file time text.
#include "engine/core/stdlib.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

// Most rows sit on both sides of a range's edge: lead bytes are 81 to 9F and E0 to FC, trail bytes
// 40 to 7E and 80 to FC. 5C, the backslash, is there because it is also a valid second byte.
TEST(ByteClassTest, LeadAndTrailRanges) {
  struct Row {
    // An int, so that a failure prints the value in hex; a char type would print as a character.
    int byte;
    bool lead, trail;
  } rows[] = {
      {0x3F, false, false}, {0x40, false, true}, {0x5C, false, true},
      {0x7E, false, true},  {0x7F, false, false}, {0x80, false, true},
      {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},
      {0xFD, false, false}, {0xFF, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsLeadByte(r.byte), r.lead) << std::hex << r.byte;
    EXPECT_EQ(IsTrailByte(r.byte), r.trail) << std::hex << r.byte;
  }
}

// The width is a minimum: 1995 in width 2 keeps all four digits. The INT64_MIN row guards the sign
// handling, because its magnitude does not fit in an int64_t and a plain negation would overflow.
TEST(FormatNumberTest, RightAlignsAndNeverCuts) {
  struct Row {
    int64_t v;
    int width;
    const char* out;
  } rows[] = {
      {7, 2, " 7"},   {1995, 2, "1995"}, {-5, 3, " -5"},    {0, 5, "    0"},
      {123456, 5, "123456"}, {2, 5, "    2"}, {-123, 1, "-123"},
      {INT64_MIN, 1, "-9223372036854775808"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FormatNumber(r.v, r.width).view(), r.out) << r.v;
}

TEST(TrimTest, TrimsExpandFullWidthSpaces) {
  struct Row {
    const char* name;
    std::string in;
    std::string left, right, both;
  } rows[] = {
      {"empty", "", "", "", ""},
      {"wide space and tab at end", Sjis("あい　\t"), Sjis("あい") + "  \t",
       Sjis("あい"), Sjis("あい")},
      {"tab, wide space, letter", "\t" + Sjis("　") + "x ", "x ",
       "\t  x", "x"},
      {"only blanks", " \t" + Sjis("　　"), "", "", ""},
      {"inner wide space stays as two spaces", Sjis("a　b"), "a  b", "a  b",
       "a  b"},
  };
  for (const Row& r : rows) {
    // One text serves all three trims, so they must leave it as it was. If TrimLeft cut it in
    // place, the right trim of the third row would give "x" and not "\t  x".
    ShortText t(r.in);
    EXPECT_EQ(TrimLeft(t).view(), r.left) << r.name;
    EXPECT_EQ(TrimRight(t).view(), r.right) << r.name;
    EXPECT_EQ(TrimBoth(t).view(), r.both) << r.name;
  }
}

TEST(ExpandWideSpacesTest, KeepsLengthAndWorksByBytes) {
  ShortText three(Sjis("　　　"));
  ExpandWideSpaces(three);
  // A wide space is the two bytes 81 40 and becomes two blanks, so six bytes stay six and later
  // positions do not move.
  EXPECT_EQ(three.view(), "      ");
  // A pair made of a character's second byte 0x81 and a following 0x40 is
  // replaced too: the search goes by bytes.
  ShortText odd(std::string("\x88\x81\x40", 3));
  ExpandWideSpaces(odd);
  EXPECT_EQ(odd.view(), std::string("\x88  ", 3));
}

TEST(SpacesToZerosTest, OnlySpacesChange) {
  // The space between 7 and a changes as well, not just the padding in front.
  EXPECT_EQ(SpacesToZeros(ShortText(" 7 a")).view(), "070a");
  EXPECT_EQ(SpacesToZeros(ShortText("")).view(), "");
}

class FileTimeTextTest : public testing::RunFixture {};

TEST_F(FileTimeTextTest, FormatsLocalTimeToTheMinute) {
  struct Row {
    int year, month, day, hour, minute;
    const char* text;
  } rows[] = {
      {2001, 1, 1, 0, 0, "2001. 1. 1 00:00"},
      {1995, 10, 6, 7, 5, "1995.10. 6 07:05"},
      {2026, 12, 20, 23, 59, "2026.12.20 23:59"},
  };
  for (const Row& r : rows) {
    // Must come before utimensat, since writing the file sets its time to now.
    WriteFile("f.log", "x");
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = r.year - 1900;
    tm.tm_mon = r.month - 1;
    tm.tm_mday = r.day;
    tm.tm_hour = r.hour;
    tm.tm_min = r.minute;
    // Lets mktime work out whether summer time applies.
    tm.tm_isdst = -1;
    // Access time and modification time are set alike, so the result does not depend on which one
    // is read.
    struct timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f.log").c_str(), times, 0), 0);
    EXPECT_EQ(FileTimeText(*env_, Path("f.log")).view(), r.text);
  }
  // A file that is not there gives this fixed text, with month and day 0, instead of an error.
  EXPECT_EQ(FileTimeText(*env_, Path("missing.log")).view(), "1980. 0. 0 00:00");
}

// The test above builds its times with mktime, so it would agree with the formatter in whatever
// zone both use. Fixed instants tie the result to the zone itself: 22:05 UTC plus nine hours is
// 07:05 on the next day.
TEST_F(FileTimeTextTest, ShowsTheInstantInLocalTimeCutToTheMinute) {
  // The fixture's zone is JST (UTC+9): a UTC clock or rounding of the
  // seconds would show another text.
  struct Row {
    time_t utc;
    const char* text;
  } rows[] = {
      {812930700, "1995.10. 6 07:05"},  // 1995-10-05 22:05:00 UTC
      {812930759, "1995.10. 6 07:05"},  // 22:05:59 UTC: still 07:05
      {978274800, "2001. 1. 1 00:00"},  // 2000-12-31 15:00:00 UTC
  };
  for (const Row& r : rows) {
    WriteFile("f.log", "x");
    struct timespec times[2] = {{r.utc, 0}, {r.utc, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f.log").c_str(), times, 0), 0);
    EXPECT_EQ(FileTimeText(*env_, Path("f.log")).view(), r.text) << r.utc;
  }
}

// Positional tests never reach past the end of a text, and a text never
// grows past 255 bytes.
TEST(ShortTextTest, PositionsPastTheEndAreEmptyOrFalse) {
  // Positions count from 1, as in all the calls below.
  ShortText t("abc");
  EXPECT_EQ(t.At(3), 'c');
  EXPECT_EQ(t.At(4), 0);
  // Position 0 lies before the text and reads as 0, like one past the end.
  EXPECT_EQ(t.At(0), 0);
  EXPECT_EQ(t.Sub(2).size(), 2u);
  // A count that runs past the end is cut to what is there.
  EXPECT_EQ(t.Sub(2, 5), "bc");
  EXPECT_TRUE(t.Sub(4).empty());
  // A start of 0 gives nothing; it is not moved up to 1.
  EXPECT_TRUE(t.Sub(0, 2).empty());
  struct Row {
    const char* line;
    int pos;
    const char* text;
    // An empty text is found even one past the end, at position 4 of "abc".
    bool has;
  } rows[] = {
      {"abc", 2, "bc", true},  {"abc", 2, "bcd", false}, {"abc", 4, "", true},
      {"abc", 4, "d", false},  {"abc", 0, "a", false},   {"", 1, "x", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(HasAt(r.line, r.pos, r.text), r.has) << r.line << "@" << r.pos;
  EXPECT_FALSE(BeginsWith("ab", "abc"));
  EXPECT_TRUE(BeginsWith("abc", "ab"));
  EXPECT_EQ(Find("abcabc", "ca"), 3);
  // 0 means not found, which is no valid position as they start at 1.
  EXPECT_EQ(Find("ab", "abc"), 0);
}

TEST(ShortTextTest, GrowthIsCutAt255Bytes) {
  ShortText t(std::string(300, 'x'));
  EXPECT_EQ(t.size(), 255);
  ShortText a(std::string(250, 'a'));
  a += "0123456789";
  EXPECT_EQ(a.size(), 255);
  // Only five bytes were free, so the first five digits fit and the rest are dropped.
  EXPECT_EQ(a.view().substr(250), "01234");
  ShortText b(std::string(254, 'b'));
  b.Insert(1, "XY");  // what is pushed past 255 bytes falls off the end
  // 254 and 2 make 256, so the last b is lost.
  EXPECT_EQ(b.size(), 255);
  EXPECT_EQ(b.view().substr(0, 3), "XYb");
  ShortText c("abc");
  c.Delete(2, 10);  // a count past the end deletes to the end only
  EXPECT_EQ(c.view(), "a");
  // A start past the end deletes nothing.
  c.Delete(5, 1);
  EXPECT_EQ(c.view(), "a");
}

}  // namespace
}  // namespace orikan

namespace orikan {
namespace {

TEST(CounterTextTest, IncrementMatchesFormatting) {
  // Most values stand at or next to a carry. 9 to 10 has to turn a padding blank into a digit, and
  // 99999 to 100000 has to make the text longer than its five columns.
  for (int64_t v : {0, 1, 8, 9, 98, 99, 999, 9999, 99998, 99999, 100000,
                    999999, 1234567}) {
    CounterText t = FormatCounter(v, 5);
    IncrementCounter(t);
    EXPECT_EQ(t.view(), FormatCounter(v + 1, 5).view()) << v;
  }
}

}  // namespace
}  // namespace orikan
