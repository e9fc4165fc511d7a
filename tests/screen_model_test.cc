// The console's screen model: cells, cursor, wrapping, scrolling and the
// bytes that show nothing.
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;
using testing::Utf8;

// The row as UTF-8 without trailing spaces.
std::string Text(const ScreenModel& m, int row) {
  std::string s = Utf8(m.RowBytes(row));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScreenModelTest, DoubleByteCharacterIsNeverSplitAtTheLastColumn) {
  ScreenModel m;
  m.Write(std::string(79, 'a'));
  ASSERT_EQ(m.column(), 79);
  m.Write(Sjis("あ"));
  EXPECT_EQ(Text(m, 0), std::string(79, 'a'));
  EXPECT_EQ(m.cell(79, 0).byte, ' ');
  EXPECT_EQ(Text(m, 1), "あ");
  EXPECT_EQ(m.cell(0, 1).kind, ScreenModel::CellKind::kLead);
  EXPECT_EQ(m.cell(1, 1).kind, ScreenModel::CellKind::kTrail);
  EXPECT_EQ(m.column(), 2);
  EXPECT_EQ(m.row(), 1);
}

TEST(ScreenModelTest, WritingIntoTheLastColumnMovesToTheNextRow) {
  ScreenModel m;
  m.Write(std::string(78, 'a') + Sjis("あ"));  // fills columns 78 and 79
  EXPECT_EQ(m.column(), 0);
  EXPECT_EQ(m.row(), 1);
  m.Write(std::string(80, 'b'));
  EXPECT_EQ(Text(m, 1), std::string(80, 'b'));
  EXPECT_EQ(m.column(), 0);
  EXPECT_EQ(m.row(), 2);
}

TEST(ScreenModelTest, CarriageReturnStartsTheNextRowAndLineFeedShowsNothing) {
  ScreenModel m;
  m.Write("abc\r\ndef");
  EXPECT_EQ(Text(m, 0), "abc");
  EXPECT_EQ(Text(m, 1), "def");
  EXPECT_EQ(m.column(), 3);
  EXPECT_EQ(m.row(), 1);
  m.Write("\n\n");
  EXPECT_EQ(m.row(), 1);
  EXPECT_EQ(m.column(), 3);
}

TEST(ScreenModelTest, BackspaceMovesLeftButNotPastColumnZero) {
  ScreenModel m;
  m.Write("\b");
  EXPECT_EQ(m.column(), 0);
  m.Write("ab\bX\b\b\b\bY");
  EXPECT_EQ(Text(m, 0), "YX");
  EXPECT_EQ(m.column(), 1);
}

TEST(ScreenModelTest, PassingTheLastRowScrollsUpByOne) {
  ScreenModel m;
  for (int i = 0; i < 26; ++i) m.Write("line " + std::to_string(i) + "\r");
  // 26 CRs from row 0: the cursor reached row 24 and two rows scrolled off.
  EXPECT_EQ(m.row(), 24);
  EXPECT_EQ(m.scrolls(), 2u);
  EXPECT_EQ(Text(m, 0), "line 2");
  EXPECT_EQ(Text(m, 23), "line 25");
  EXPECT_EQ(Text(m, 24), "");
  // A wrap in the last row scrolls too.
  m.Write(std::string(80, 'z'));
  EXPECT_EQ(Text(m, 23), std::string(80, 'z'));
  EXPECT_EQ(m.row(), 24);
  EXPECT_EQ(m.scrolls(), 3u);
}

TEST(ScreenModelTest, SetCursorClampsEachValue) {
  struct Case {
    int column, row, want_column, want_row;
  } cases[] = {
      {-5, -1, 0, 0},  {100, 30, 79, 24}, {79, 24, 79, 24},
      {10, -3, 10, 0}, {-1, 12, 0, 12},
  };
  for (const Case& c : cases) {
    ScreenModel m;
    m.SetCursor(c.column, c.row);
    EXPECT_EQ(m.column(), c.want_column) << c.column << "," << c.row;
    EXPECT_EQ(m.row(), c.want_row) << c.column << "," << c.row;
  }
}

TEST(ScreenModelTest, CounterIsRewrittenInPlace) {
  ScreenModel m;
  m.Write(Sjis("読込行数 :     9"));
  const int after = m.column();
  for (int n : {10, 123, 99999, 100000}) {
    std::string digits = std::to_string(n);
    std::string field =
        std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits;
    m.SetCursor(after - 5, m.row());
    m.Write(field);
  }
  // The sixth digit runs one column further; nothing else moves.
  EXPECT_EQ(Text(m, 0), "読込行数 : 100000");
  EXPECT_EQ(m.row(), 0);
}

TEST(ScreenModelTest, ControlAndUnusedBytesShowNothing) {
  std::vector<int> bytes;
  for (int b = 0; b < 0x20; ++b) {
    if (b != 7 && b != 8 && b != 13) bytes.push_back(b);
  }
  for (int b : {0x7F, 0x80}) bytes.push_back(b);
  for (int b : bytes) {
    ScreenModel m;
    m.Write("ab");
    m.Write(std::string(1, static_cast<char>(b)));
    m.Write("c");
    EXPECT_EQ(m.RowBytes(0).substr(0, 4), "abc ") << "byte " << b;
    EXPECT_EQ(m.column(), 3) << "byte " << b;
    EXPECT_EQ(m.row(), 0) << "byte " << b;
    EXPECT_EQ(m.bells(), 0) << "byte " << b;
  }
}

TEST(ScreenModelTest, EscapeSequenceBytesBecomeHarmlessText) {
  ScreenModel m;
  m.Write(
      "\x1b[2J\x1b]0;title\x07\x1b[31mred\x9b"
      "1m");
  const std::string row = m.RowBytes(0);
  EXPECT_EQ(row.find('\x1b'), std::string::npos);
  EXPECT_EQ(row.find('\x9b'), std::string::npos);
  EXPECT_EQ(Text(m, 0), "[2J]0;title[31mred1m");
  EXPECT_EQ(m.bells(), 1);
}

TEST(ScreenModelTest, HalfWidthKatakanaFillsOneCell) {
  ScreenModel m;
  m.Write(Sjis("ｱｲｳ"));
  EXPECT_EQ(m.column(), 3);
  EXPECT_EQ(Text(m, 0), "ｱｲｳ");
}

TEST(ScreenModelTest, LeadByteSplitAcrossWritesPairsWithTheNextByte) {
  const std::string a = Sjis("あ");
  ScreenModel m;
  m.Write(a.substr(0, 1));
  EXPECT_EQ(m.column(), 0);
  m.Write(a.substr(1));
  EXPECT_EQ(Text(m, 0), "あ");
  EXPECT_EQ(m.column(), 2);
}

TEST(ScreenModelTest, LeadByteWithoutTrailIsDroppedAndTheNextByteActs) {
  struct Case {
    std::string bytes;
    std::string want;
    int column, row;
  } cases[] = {
      {"\x82"
       " x",
       " x", 2, 0},  // space is no trail byte
      {"\x82\r"
       "x",
       "x", 1, 1},  // CR still starts a new row
      {"\x82"
       "9",
       "9", 1, 0},  // 0x39 is below the trail range
      {"\x82\x1b"
       "x",
       "x", 1, 0},  // ESC shows nothing
  };
  for (const Case& c : cases) {
    ScreenModel m;
    m.Write(c.bytes);
    EXPECT_EQ(Text(m, m.row()), c.want) << Utf8(c.bytes);
    EXPECT_EQ(m.column(), c.column) << Utf8(c.bytes);
    EXPECT_EQ(m.row(), c.row) << Utf8(c.bytes);
  }
}

// Single bytes that are no character of their own still take their column,
// so the rest of the row stays where it belongs; they read as '?'.
TEST(ScreenModelTest, StrayBytesTakeOneColumn) {
  struct Case {
    std::string bytes;
    std::string want;  // RowBytes up to the cursor
  } cases[] = {
      {"a\xa0z", "a?z"},
      {"a\xfdz", "a?z"},
      {"a\xfe\xffz", "a??z"},
      {"a\xe0 z", "a? z"},           // a lone lead byte 0xE0-0xFC
      {"a\xfc\rz", "a?"},           // ... before a CR
      {"\xe0\xfdx", "??x"},         // 0xFD is no trail, and a column itself
      {"a\x82 z", "a z"},            // a lone 0x81-0x9F lead shows nothing
      {"\x9f\xa0x", "\x9f\xa0x"},   // but 0xA0 is its trail: one pair
  };
  for (const Case& c : cases) {
    ScreenModel m;
    m.Write(c.bytes);
    const std::string row = m.RowBytes(0);
    EXPECT_EQ(row.substr(0, c.want.size()), c.want) << Utf8(c.bytes);
    EXPECT_EQ(row[c.want.size()], ' ') << Utf8(c.bytes);
  }
  // A lone lead byte 0xE0-0xFC left at the end of a write takes its column
  // when the cursor moves on.
  ScreenModel m;
  m.Write("ab\xe0");
  m.SetCursor(10, 0);
  m.Write("x");
  EXPECT_EQ(m.RowBytes(0).substr(0, 11), "ab?       x");
}

TEST(ScreenModelTest, OverwritingHalfADoubleByteCharacterBlanksTheOtherHalf) {
  ScreenModel m;
  m.Write(Sjis("あい"));
  m.SetCursor(1, 0);
  m.Write("x");  // over the trail of あ
  EXPECT_EQ(m.RowBytes(0).substr(0, 4), " x" + Sjis("い"));
  m.SetCursor(2, 0);
  m.Write("y");  // over the lead of い
  EXPECT_EQ(m.RowBytes(0).substr(0, 4), " xy ");
  m.SetCursor(1, 0);
  m.Write(Sjis("う"));  // a double-byte character over x and y
  EXPECT_EQ(Text(m, 0), " う");
  m.SetCursor(0, 0);
  m.Write(Sjis("え"));  // over column 0 and the lead of う
  EXPECT_EQ(Text(m, 0), "え");
  for (int c = 0; c < ScreenModel::kColumns; ++c) {
    if (m.cell(c, 0).kind == ScreenModel::CellKind::kTrail) {
      EXPECT_EQ(m.cell(c - 1, 0).kind, ScreenModel::CellKind::kLead) << c;
    }
  }
}

TEST(ScreenModelTest, BellRingsWithoutChangingTheScreen) {
  ScreenModel m;
  int rung = 0;
  m.on_bell = [&rung] { ++rung; };
  m.Write("a\a\ab");
  EXPECT_EQ(m.bells(), 2);
  EXPECT_EQ(rung, 2);
  EXPECT_EQ(Text(m, 0), "ab");
}

TEST(ScreenModelTest, RowLeftReportsEachRowAsTheCursorLeavesIt) {
  ScreenModel m;
  std::vector<std::string> left, scrolled;
  m.on_row_left = [&left](const std::string& row) {
    left.push_back(Utf8(row));
  };
  m.on_scroll_out = [&scrolled](const std::string& row) {
    scrolled.push_back(Utf8(row));
  };
  m.Write("one\r\n");
  m.Write(std::string(80, 'w'));  // the wrap leaves the row
  m.Write("three");
  m.SetCursor(0, 2);  // the same row: nothing left
  m.Write("3");
  m.SetCursor(0, 10);  // another row
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], "one" + std::string(77, ' '));
  EXPECT_EQ(left[1], std::string(80, 'w'));
  EXPECT_EQ(left[2], "3hree" + std::string(75, ' '));
  EXPECT_TRUE(scrolled.empty());

  m.SetCursor(0, 24);
  m.Write("bottom\r");
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left[4].substr(0, 6), "bottom");
  ASSERT_EQ(scrolled.size(), 1u);
  EXPECT_EQ(scrolled[0].substr(0, 3), "one");
}

TEST(ScreenModelTest, VersionChangesWithCellsAndCursorOnly) {
  ScreenModel m;
  uint64_t v = m.version();
  m.Write("a");
  EXPECT_GT(m.version(), v);
  v = m.version();
  m.Write("\x01\n\a");
  EXPECT_EQ(m.version(), v);
  m.SetCursor(0, 0);
  EXPECT_GT(m.version(), v);
  v = m.version();
  m.SetCursor(0, 0);
  EXPECT_EQ(m.version(), v);
}

}  // namespace
}  // namespace orikan

namespace orikan {
namespace {

TEST(ScreenModelCursorTest, LeadByteLeftOverDoesNotSwallowTextWrittenElsewhere) {
  ScreenModel screen;
  screen.Write("\x82");  // a lone lead byte at the end of a write
  screen.SetCursor(0, 0);
  screen.Write("g:");
  EXPECT_EQ(screen.RowBytes(0).substr(0, 2), "g:");
}

}  // namespace
}  // namespace orikan
