// Service title tests by form, and the title table's two lookups.
#include "engine/edition/titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/run.h"
#include "engine/texts_core.h"
#include "tests/testlib/sjis.h"
#include "tests/testlib/test_console.h"

namespace orikan {
namespace {

using testing::Sjis;
using testing::Utf8;

// Checks how lines of the log are recognised as titles, first with free functions that judge a
// line by its form, then with a Run that compares it to the entries of its title table. The form
// tests walk tables of Row, where each near miss sits beside lines that pass, so a loosened rule
// turns a false row true. The table tests write run_.v directly and then call the lookups. Nothing
// reads a log here: a lookup sees just the entries, the count and the current line that its test
// has set, in a Run built afresh for each test.
struct Row {
  std::string line;  // Shift-JIS
  bool expected;
};

// Lengths are in Shift-JIS bytes, two for a full-width character and one for ASCII. The main title
// has 13 full-width characters, two spaces and "(MAIN)": 26 + 2 + 6 = 34. A text retyped with an
// ASCII space for a full-width one, or saved in another encoding, changes its size and shows up
// here before the matching tests fail.
TEST(TitleTextsTest, ByteLengths) {
  EXPECT_EQ(text::kMainTitle.size(), 34u);
  EXPECT_EQ(text::kMailTitle.size(), 34u);
  EXPECT_EQ(text::kOltTitle.size(), 21u);
  EXPECT_EQ(text::kOltTitleWide.size(), 23u);
  EXPECT_EQ(text::kHotlineMenuTitle.size(), 48u);
  EXPECT_EQ(text::kShortOlt1.size(), 12u);
  // The second and third short titles both have 14 bytes, one through a trailing full-width space
  // and the other through the full-width plus, so length alone cannot tell them apart.
  EXPECT_EQ(text::kShortOlt2.size(), 14u);
  EXPECT_EQ(text::kShortOlt3.size(), 14u);
  EXPECT_EQ(text::kShortOlt4.size(), 16u);
  EXPECT_EQ(text::kSigGuideTitle.size(), 26u);
  EXPECT_EQ(text::kSigExploreTitle.size(), 23u);
  EXPECT_EQ(text::kBoxOpen.size(), 10u);
  EXPECT_EQ(text::kBoxClose.size(), 13u);
  EXPECT_EQ(text::kChannelWord.size(), 10u);
  EXPECT_EQ(text::kChannelUsers.size(), 11u);
  EXPECT_EQ(text::kNameField.size(), 8u);
}

// The code in the ASCII parentheses must end the line. The rows allow capitals, digits, commas and
// spaces in it, but want at least one letter: "(1A)" passes and "(123)" does not. "(VAP)" is
// refused as a whole code, since "(VAPS)" passes. A channel line is refused when it both starts
// with the channel word and has the full users wording before the parenthesis; changing either one
// makes it a title again.
TEST(IsCodedTitleTest, Titles) {
  const Row rows[] = {
      {Sjis("＊＊＊　電子メール　＊＊＊  (MAIL)"), true},
      {Sjis("ＯＬＴ＋（＊）  (OLT)"), true},
      {Sjis("ＳＩＧ  (SIG)"), true},
      {Sjis("ＳＩＧ探検ガイド  (SGUIDE)"), true},
      {Sjis("＊　宛先グループ　メンテナンスメニュー　＊  (ATESAKI)"), true},
      {Sjis("ＳＩＧ  (S1)"), true},
      {Sjis("ＳＩＧ  (A, B)"), true},
      {Sjis("ＳＩＧ  (1A)"), true},
      // Quoted by ">" or "＞", but still the form: only a leading space or
      // full-width space is excluded.
      {Sjis("> ＯＬＴ＋（＊）  (OLT)"), true},
      {Sjis("＞ＯＬＴ＋（＊）  (OLT)"), true},
      {Sjis("ソフト 表示  (SOFT)"), true},  // trail bytes 0x5C before the code
      {Sjis("ミニ ゲーム  (MINI)"), true},  // trail byte 0x7E
      {Sjis("ＶＡＮ  (VAPS)"), true},
      // Near misses.
      {Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)"), false},
      {Sjis(" 電子メール  (MAIL)"), false},
      {Sjis("ＳＩＧ  (sig)"), false},
      {Sjis("ＳＩＧ  (Sig)"), false},
      {Sjis("ＳＩＧ  (123)"), false},
      {Sjis("ＳＩＧ  ()"), false},
      {Sjis("ＳＩＧ  (SIG) "), false},
      {Sjis("ＳＩＧ  (SIG)x"), false},
      {Sjis("ＳＩＧ)  (SIG)"), false},  // first ")" before the first "("
      {Sjis("ＳＩＧ(SIG)"), false},     // no ASCII space
      {Sjis("ＳＩＧ　(SIG)"), false},   // a full-width space is no space
      {Sjis("ＳＩＧ  (SIG-2)"), false},
      {Sjis("ＳＩＧ  (ＳＩＧ)"), false},
      {Sjis("ＳＩＧ  （SIG）"), false},  // full-width parentheses
      {Sjis("ＳＩＧ  (VAP)"), false},
      {Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)"), false},  // boxed
      {Sjis("チャンネル１のご利用者(3)"),
       false},  // code of digits alone anyway
      {Sjis("チャンネル 雑談のご利用者(ABC)"), false},
      {Sjis("チャンネル 雑談の利用者(ABC)"), true},
      {Sjis("雑談 チャンネルのご利用者(ABC)"), true},
      {Sjis("ネーム：山田 (YAMADA)"), false},
      {Sjis("1234  95/ 9/25  テスト (TITLE)"), false},  // an article list row
      {Sjis("ＳＩＧ  (SIG"), false},
      {"", false},
  };
  for (const Row& r : rows) {
    // The line is turned into UTF-8 for the failure message only; the function under test gets the
    // Shift-JIS bytes.
    EXPECT_EQ(IsCodedTitle(r.line), r.expected) << Utf8(r.line);
  }
}

// The row is matched by byte position. Counted from 0, the number fills bytes 0 to 3, two spaces
// follow, the year is at 6, the month at 9 and the day at 12 with slashes at 8 and 11, then two
// spaces, and text must start at 16. Leading digits of the number, year, month and day may be
// blank. With one space after the number the date moves a byte to the left and the row fails.
TEST(IsArticleListRowTest, Layout) {
  const Row rows[] = {
      {Sjis("1234  95/ 9/25  タイトル"), true},
      {Sjis("   1  95/10/31  x"), true},
      {Sjis("  12   5/ 1/ 1  x"), true},
      {Sjis("9999  00/12/30  (WORD)"), true},
      // Near misses.
      {Sjis("1234  95/ 9/25  "), false},  // 16 bytes: nothing after
      {Sjis("1234  95/ 9/25 x"), false},
      {Sjis("123   95/ 9/25  x"), false},  // byte 4 is no digit
      {Sjis("1234 95/ 9/25   x"), false},
      {Sjis("1234  95/29/25  x"), false},  // month tens digit 2
      {Sjis("1234  95/ 9/45  x"), false},  // day tens digit 4
      {Sjis("1234  95- 9/25  x"), false},
      {Sjis("１２３４  95/ 9/25  x"), false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsArticleListRow(r.line), r.expected) << Utf8(r.line);
  }
}

// A boxed title needs the opening stars with a full-width space, a name, and the closing stars
// with two ASCII spaces and "(". A two-character name gives 10 + 4 + 13 = 27 bytes, the shortest
// row that passes. The first "(" has to be the one after the frame, so a name with its own ASCII
// parenthesis fails.
TEST(IsBoxedTitleTest, Frames) {
  const Row rows[] = {
      {Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)"), true},
      {Sjis("＊＊＊＊　ソ表　＊＊＊＊  (x"), true},  // the rest is not examined
      {Sjis("＊＊＊＊　フォーラム表示　＊＊＊＊  (FORUM)"), true},
      {Sjis("＊＊＊＊　ＡＢ　＊＊＊＊  ("), true},  // 27 bytes
      // Near misses.
      {Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊ (PCCUL)"), false},
      {Sjis("＊＊＊＊ＰＣ文化　＊＊＊＊  (PCCUL)"), false},
      {Sjis("＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)"), false},
      {Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊"), false},      // no "("
      {Sjis("＊＊＊＊　(A)　＊＊＊＊  (PCCUL)"), false},  // first "(" too soon
      {Sjis("＊＊＊＊　　＊＊＊＊  ("), false},           // 23 bytes
      {Sjis("＊＊＊＊　Ａ　＊＊＊＊  (X"), false},        // 26 bytes
      {Sjis(" ＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)"), false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsBoxedTitle(r.line), r.expected) << Utf8(r.line);
  }
}

// Either form is enough. With one space before its code, the forum title is neither boxed nor
// coded. The main title fails by its leading full-width space, while the hotline menu and the
// short OLT title have no ASCII parentheses at all.
TEST(IsServiceTitleTest, CodedOrBoxed) {
  EXPECT_TRUE(IsServiceTitle(Sjis("ＳＩＧ  (SIG)")));
  EXPECT_TRUE(IsServiceTitle(Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)")));
  EXPECT_FALSE(IsServiceTitle(Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊ (PCCUL)")));
  EXPECT_FALSE(IsServiceTitle(text::kMainTitle));
  EXPECT_FALSE(IsServiceTitle(text::kHotlineMenuTitle));
  EXPECT_FALSE(IsServiceTitle(text::kShortOlt1));
  EXPECT_TRUE(IsServiceTitle(text::kOltTitle));
}

TEST(IsSigGuideTitleTest, Titles) {
  EXPECT_TRUE(IsSigGuideTitle(Sjis("ＳＩＧ探検ガイド  (SGUIDE)")));
  EXPECT_TRUE(IsSigGuideTitle(Sjis("ＳＩＧ探検！  (STANKEN)")));
  EXPECT_FALSE(IsSigGuideTitle(Sjis("ＳＩＧ探検ガイド  (SGUIDE) ")));
  EXPECT_FALSE(IsSigGuideTitle(Sjis("ＳＩＧ探検！ (STANKEN)")));
  EXPECT_FALSE(IsSigGuideTitle(Sjis("ＳＩＧ  (SIG)")));
}

// The line must equal the given entry, the wide title or one of the four short titles, byte for
// byte, so one more space at either end makes it fail.
TEST(IsOltTitleLineTest, Titles) {
  const std::string entry = std::string(text::kOltTitle);
  const Row rows[] = {
      {Sjis("ＯＬＴ＋（＊）  (OLT)"), true},
      {Sjis("ＯＬＴ＋（＊）　  (OLT)"), true},
      {Sjis("ＯＬＴ（＊）"), true},
      {Sjis("ＯＬＴ（＊）　"), true},
      {Sjis("ＯＬＴ＋（＊）"), true},
      {Sjis("ＯＬＴ＋（＊）　"), true},
      // Near misses: whole-line tests.
      {Sjis(" ＯＬＴ＋（＊）  (OLT)"), false},
      {Sjis("ＯＬＴ＋（＊）  (OLT) "), false},
      {Sjis("ＯＬＴ（＊） "), false},
      {Sjis(" ＯＬＴ（＊）"), false},
      {Sjis("ＯＬＴ（＊）　　"), false},
      {Sjis("ＯＬＴ＋（＊） (OLT)"), false},
      {Sjis("ＯＬＴ(＊)"), false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsOltTitleLine(r.line, entry), r.expected) << Utf8(r.line);
  }
  // The first title is whatever the table's OLT entry holds.
  EXPECT_TRUE(IsOltTitleLine(Sjis("ＯＬＴ  (OLTX)"), Sjis("ＯＬＴ  (OLTX)")));
  // With another entry passed in, the usual title no longer matches, which shows that it is not
  // built into the function.
  EXPECT_FALSE(
      IsOltTitleLine(Sjis("ＯＬＴ＋（＊）  (OLT)"), Sjis("ＯＬＴ  (OLTX)")));
}

// The two long titles with "(OLT)" are refused here although IsOltTitleLine accepts them.
TEST(IsShortOltTitleTest, OnlyTheFourShortTitles) {
  EXPECT_TRUE(IsShortOltTitle(Sjis("ＯＬＴ（＊）")));
  EXPECT_TRUE(IsShortOltTitle(Sjis("ＯＬＴ（＊）　")));
  EXPECT_TRUE(IsShortOltTitle(Sjis("ＯＬＴ＋（＊）")));
  EXPECT_TRUE(IsShortOltTitle(Sjis("ＯＬＴ＋（＊）　")));
  EXPECT_FALSE(IsShortOltTitle(Sjis("ＯＬＴ＋（＊）  (OLT)")));
  EXPECT_FALSE(IsShortOltTitle(Sjis("ＯＬＴ＋（＊）　  (OLT)")));
}

// The lookups work on a run's title table; no run is started.
class TitleTableTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, and run_ is given console_, so console_
  // must stay declared first.
  TitleTableTest() : run_(*DefaultEnv(), console_, RunInputs{}) {}

  testing::TestConsole console_;
  orikan::Run run_;
};

// Indexes 0 to 2 are the fixed entries that the lookups below report as codes; the tests put forum
// titles from index 3 on.
TEST_F(TitleTableTest, StartValues) {
  EXPECT_EQ(run_.v.title_table[0].view(), text::kMainTitle);
  EXPECT_EQ(run_.v.title_table[1].view(), text::kMailTitle);
  EXPECT_EQ(run_.v.title_table[2].view(), text::kOltTitle);
  EXPECT_EQ(run_.v.title_skip_lines[0], 17);
  EXPECT_EQ(run_.v.title_skip_lines[1], 10);
  EXPECT_EQ(run_.v.title_skip_lines[2], 10);
}

TEST_F(TitleTableTest, IsMainTitle) {
  EXPECT_TRUE(run_.IsMainTitle(Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)")));
  EXPECT_TRUE(run_.IsMainTitle(
      Sjis("＜＜＜　Ｊ＆Ｐ　ＨＯＴＬＩＮＥ　ＭＥＮＵ　＞＞＞")));
  // The comparison covers the whole line. The leading full-width space belongs to the title, and
  // two ASCII spaces, though also two bytes, do not replace it.
  EXPECT_FALSE(run_.IsMainTitle(Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN) ")));
  EXPECT_FALSE(run_.IsMainTitle(Sjis("＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)")));
  EXPECT_FALSE(run_.IsMainTitle(Sjis("  ＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)")));
  EXPECT_FALSE(run_.IsMainTitle(text::kMailTitle));
  EXPECT_FALSE(run_.IsMainTitle(""));
}

TEST_F(TitleTableTest, LookupFixedEntries) {
  // 99 is a code that no lookup here gives, so a call that left the variable alone would be
  // noticed.
  int code = 99;
  EXPECT_TRUE(run_.TitleLookup(text::kMainTitle, code, 2));
  EXPECT_EQ(code, 0);
  code = 99;
  // The hotline menu title reports code 0 although entry 0 holds the main title: both count as the
  // main title.
  EXPECT_TRUE(run_.TitleLookup(text::kHotlineMenuTitle, code, 2));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run_.TitleLookup(text::kMailTitle, code, 2));
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(run_.TitleLookup(text::kOltTitle, code, 2));
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(
      run_.TitleLookup(Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN) "), code, 2));
  EXPECT_EQ(code, -1);
  code = 99;
  EXPECT_FALSE(run_.TitleLookup("", code, 2));
  EXPECT_EQ(code, -1);
  // k = 1 stops before the OLT entry.
  EXPECT_FALSE(run_.TitleLookup(text::kOltTitle, code, 1));
  EXPECT_EQ(code, -1);
}

TEST_F(TitleTableTest, LookupForumsUpToK) {
  const std::string forum = Sjis("＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)");
  run_.v.title_table[3] = forum;
  run_.v.title_table[4] = forum;  // the same title twice: the lower index wins
  run_.v.title_count = 4;
  int code = 0;
  // The limit is the k passed in, not title_count: with k = 2 the search ends before index 3, and
  // a miss sets the code to -1.
  EXPECT_FALSE(run_.TitleLookup(forum, code, 2));
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(run_.TitleLookup(forum, code, run_.v.title_count));
  EXPECT_EQ(code, 3);
}

// Titles indexed by their lengths are found as the table's order finds
// them: the first of equal titles, never one of another length, none past
// k, and the empty line never.
TEST_F(TitleTableTest, IndexedLookupFindsWhatTheTableOrderFinds) {
  std::vector<std::string> lines = {"", std::string(text::kMainTitle),
                                    std::string(text::kOltTitle)};
  // The title depends on i % 20 alone, so indexes 3 and 23 would hold equal titles. Indexes 3 and
  // 8 hold different ones of the same 19 bytes.
  for (int i = 3; i <= kMaxTitleCount; ++i) {
    // Lengths repeat and titles repeat, so one length holds several.
    std::string title = Sjis("フォーラム") + std::string(i % 5, '*') + "  (F" +
                        std::to_string(i % 20) + ")";
    run_.v.title_table[i] = title;
    lines.push_back(title);
    // The added space makes a near miss whose length can belong to another title: the one from
    // index 3 grows to 20 bytes, the length of the title at index 4.
    lines.push_back(title + " ");
  }
  run_.v.title_count = kMaxTitleCount;
  auto answers = [&](int k) {
    std::vector<int> codes;
    for (const std::string& line : lines) {
      int code = 99;
      const bool found = run_.TitleLookup(line, code, k);
      // A miss with code -1 is kept as -101, so the result and the code are compared together, and
      // a true result with code -1 could not pass for a miss.
      codes.push_back(found ? code : -100 + code);
    }
    return codes;
  };
  // These answers must be taken before IndexTitles runs, or the index would be compared with
  // itself. The second set, with k = 20, covers titles whose first place lies past the limit.
  const std::vector<int> plain = answers(kMaxTitleCount);
  const std::vector<int> plain_k = answers(20);
  run_.IndexTitles();
  EXPECT_EQ(answers(kMaxTitleCount), plain);
  EXPECT_EQ(answers(20), plain_k);
}

TEST_F(TitleTableTest, LongForumTitleIsStoredCutAndNotFound) {
  // 76 bytes: a stored entry keeps its first 70.
  const std::string forum = Sjis(
      "＊＊＊＊　とても長い名前のフォーラムです本当に長い　＊＊＊＊  "
      "(LONGNAME)");
  // Guards the test's premise: a title that fits within the limit would be stored whole and found.
  ASSERT_GT(forum.size(), 70u);
  ShortText entry = forum;
  entry.Truncate(kTitleMaxBytes);
  run_.v.title_table[3] = entry;
  run_.v.title_count = 3;
  int code = 0;
  EXPECT_FALSE(run_.TitleLookup(forum, code, 3));
  EXPECT_EQ(code, -1);
  // The cut text itself is found, so the miss above comes from the lost bytes and not from the
  // entry's place or k.
  EXPECT_TRUE(run_.TitleLookup(entry, code, 3));
  EXPECT_EQ(code, 3);
}

TEST_F(TitleTableTest, EmptyLineNotFoundAmongFilledEntries) {
  run_.v.title_table[3] = Sjis("ＳＩＧ  (X)");
  run_.v.title_count = 3;
  int code = 0;
  EXPECT_FALSE(run_.TitleLookup("", code, 3));
  EXPECT_EQ(code, -1);
}

TEST_F(TitleTableTest, IsOltTitleReadsTheCurrentLine) {
  run_.v.current_line = text::kOltTitle;
  EXPECT_TRUE(run_.IsOltTitle());
  run_.v.current_line = text::kShortOlt4;
  EXPECT_TRUE(run_.IsOltTitle());
  // The trailing space must survive into the comparison; a line trimmed on the way would be taken
  // for the title.
  run_.v.current_line = Sjis("ＯＬＴ＋（＊）  (OLT) ");
  EXPECT_FALSE(run_.IsOltTitle());
}

}  // namespace
}  // namespace orikan
