// The SIG scan: the menu-line rules, the forum file and display names, and
// whole scans of small session logs (forums entered or withdrawn, menus
// measured, duplicates, the 48-forum limit, long lines, the console).
#include "engine/prepass/sigscan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/run.h"
#include "engine/texts_prepass.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;
using testing::Utf8;

TEST(SigScanTextsTest, ByteLengths) {
  EXPECT_EQ(text::kAllSigScanning.size(), 18u);
  EXPECT_EQ(text::kScanTotalGap.size(), 7u);
  EXPECT_EQ(text::kKbytes.size(), 7u);
}

struct MenuLineRow {
  std::string line;  // Shift-JIS
  int k;
  bool ok;  // ok stays true
};

TEST(CheckMenuLineTest, ItemLines) {
  const MenuLineRow rows[] = {
      {Sjis("　１．掲示板"), 1, true},
      {Sjis("　２．会議室"), 2, true},
      {Sjis("　３．ライブラリィ"), 3, true},
      {Sjis("　Ｅ．終了"), 3, true},
      {Sjis("　Ｅ．"), 7, true},  // exactly 6 bytes
      {Sjis("　８．八番"), 8, true},
      {"", 4, true},                                // no verdict
      {Sjis("番号またはコマンド"), 2, true},        // no verdict
      {Sjis("番号またはコマンド=1"), 2, true},      // no verdict
      {"\a" + Sjis("　１．ベル付き"), 1, true},     // BEL removed first
      {Sjis("　４．四番"), 3, false},               // not its own number
      {Sjis("　２．二番"), 1, false},
      {Sjis("　９．九番"), 8, false},
      {Sjis("　ｅ．小文字"), 1, false},
      {Sjis(" １．半角空白"), 1, false},
      {Sjis("　１.半角点"), 1, false},
      {Sjis("＞１．引用"), 1, false},
      {Sjis("　１"), 1, false},                     // shorter than 6 bytes
      {"\a", 1, false},                             // nothing after the BEL
      {"\a" + Sjis("　１"), 1, false},
      {Sjis("ふつうの行です"), 1, false},
  };
  for (const MenuLineRow& row : rows) {
    bool ok = true;
    CheckMenuLine(row.line, row.k, ok);
    EXPECT_EQ(ok, row.ok) << Utf8(row.line) << " k=" << row.k;
  }
  // A verdict never turns a failed menu back to good.
  bool ok = false;
  CheckMenuLine(Sjis("　１．掲示板"), 1, ok);
  EXPECT_FALSE(ok);
}

TEST(IsMenuEndTest, PromptOfNineteenBytesOrTenthLine) {
  struct Row {
    std::string line;
    int n;
    bool end;
  };
  const Row rows[] = {
      {Sjis("番号またはコマンド="), 3, true},
      {Sjis("番号またはコマンド=1"), 2, true},
      {Sjis("番号またはコマンド"), 3, false},  // the 18-byte prompt alone
      {Sjis("番号またはコマン"), 3, false},
      {"", 9, false},
      {"", 10, true},
      {Sjis("　１．掲示板"), 11, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsMenuEnd(row.line, row.n), row.end)
        << Utf8(row.line) << " n=" << row.n;
  }
}

TEST(SigFileNameTest, NamesFromTheCode) {
  struct Row {
    std::string title;  // Shift-JIS
    std::string name;
  };
  const Row rows[] = {
      {Sjis("ＡＢＣフォーラム  (ABC,DEF)"), "ABC.LOG"},
      {Sjis("ＡＢＣフォーラム  (ABC , DEF)"), "ABC.LOG"},
      {Sjis("ＡＢＣフォーラム  (ABCDEFGHIJ)"), "ABCDEFGH.LOG"},
      {Sjis("ＡＢＣフォーラム  (ABCDEFGH)"), "ABCDEFGH.LOG"},
      {Sjis("ＳＩＧ探検ガイド  (SGUIDE)"), "SGUIDE.LOG"},
      {Sjis("ＳＩＧ探検！  (STANKEN)"), "STANKEN.LOG"},
      {Sjis("＊＊＊＊　小文字　＊＊＊＊  (abc)"), "abc.LOG"},
      {Sjis("ふたつの語  (AB CD)"), "AB CD.LOG"},
      {Sjis("ＸＹ  (X1 , Y,Z)"), "X1.LOG"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SigFileName(row.title).view(), row.name) << Utf8(row.title);
  }
}

TEST(SigFileNameTest, UnsafeCodesStayInTheOutputDirectory) {
  struct Row {
    std::string title;  // Shift-JIS
    std::string name;
  };
  const Row rows[] = {
      {Sjis("＊＊＊＊　x　＊＊＊＊  (../../x)"), "______x.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (/tmp/x)"), "_tmp_x.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (..)"), "__.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (A") + std::string("\0B", 2) + ")",
       "A_B.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (あい)"), "____.LOG"},
      // Byte by byte: the second byte of Ｂ (0x82 0x61) reads as "a".
      {Sjis("＊＊＊＊　x　＊＊＊＊  (ＡＢ)"), "___a.LOG"},
      // Cut to 8 bytes first, then replaced.
      {Sjis("＊＊＊＊　x　＊＊＊＊  (あいうえお)"), "________.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  ()"), "_.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (,A)"), "_.LOG"},
      {Sjis("＊＊＊＊　x　＊＊＊＊  (A\\B~)"), "A_B_.LOG"},
  };
  for (const Row& row : rows) {
    ShortText name = SigFileName(row.title);
    EXPECT_EQ(name.view(), row.name) << Utf8(row.title);
    EXPECT_EQ(FindByte(name, '/'), 0);
  }
}

TEST(DisplayTitleTest, FramesRemoved) {
  EXPECT_EQ(Utf8(DisplayTitle(Sjis("＊＊＊＊　パソコン　＊＊＊＊  (PCS)"))),
            "パソコン  (PCS)");
  EXPECT_EQ(Utf8(DisplayTitle(Sjis("パソコン通信フォーラム  (TUSHIN)"))),
            "パソコン通信フォーラム  (TUSHIN)");
  EXPECT_EQ(Utf8(DisplayTitle(Sjis("ＳＩＧ探検ガイド  (SGUIDE)"))),
            "ＳＩＧ探検ガイド  (SGUIDE)");
}

// Whole scans: a Run over a session log in the test directory.
class ScanTest : public testing::RunFixture {
 protected:
  // Scan `log` (UTF-8 lines) and return the result.
  bool Scan(std::initializer_list<std::string_view> lines) {
    WriteLog(lines);
    return ScanFile();
  }
  bool ScanFile() {
    run_ = std::make_unique<orikan::Run>(*env_, console_, RunInputs{});
    run_->v.session_log_path = Path("van.log");
    run_->v.title_count = 2;
    return run_->ScanSigs();
  }
  Vars& v() { return run_->v; }
  std::string Title(int i) { return Utf8(v().title_table[i]); }
  std::string Name(int i) { return std::string(v().section_file_name[i].view()); }

  std::unique_ptr<orikan::Run> run_;
};

constexpr std::string_view kPrompt = "番号またはコマンド=";
constexpr std::string_view kCoded = "パソコン通信フォーラム  (TUSHIN)";
constexpr std::string_view kBoxed = "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)";

TEST_F(ScanTest, CodedTitleWithMenuIsEntered) {
  EXPECT_FALSE(Scan({"ようこそ", kCoded, "", "　１．掲示板", "　２．会議室",
                     "　Ｅ．終了", "", kPrompt}));
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(Title(3), kCoded);
  EXPECT_EQ(v().title_skip_lines[3], 6);
  EXPECT_EQ(Name(3), "TUSHIN.LOG");
  EXPECT_EQ(v().scan_line_count, 9);
  EXPECT_TRUE(v().current_line.empty());
}

TEST_F(ScanTest, MenuNumbering) {
  struct Case {
    std::string_view third;
    bool entered;
  };
  const Case cases[] = {{"　３．ライブラリィ", true}, {"　Ｅ．終了", true},
                        {"　４．ライブラリィ", false}};
  for (const Case& c : cases) {
    Scan({kCoded, "", "　１．掲示板", "　２．会議室", c.third, "", kPrompt});
    EXPECT_EQ(v().title_count, c.entered ? 3 : 2) << Utf8(Sjis(c.third));
    if (c.entered) {
      EXPECT_EQ(v().title_skip_lines[3], 6);
    }
  }
}

TEST_F(ScanTest, EmptyLineBetweenItemsTakesANumber) {
  Scan({kCoded, "", "　１．掲示板", "", "　３．会議室", "", kPrompt});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 6);
}

TEST_F(ScanTest, EighteenBytePromptDoesNotEndAForumMenu) {
  // Were the bare prompt its end, the menu would be accepted with 4 lines.
  Scan({kCoded, "", "　１．掲示板", "", "番号またはコマンド", "ふつうの行", "",
        "番号またはコマンド=1"});
  EXPECT_EQ(v().title_count, 2);
  // Read on past it, the menu is good when its lines are.
  Scan({kCoded, "", "　１．掲示板", "", "番号またはコマンド", "", kPrompt});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 6);
}

TEST_F(ScanTest, TenLinesWithoutPrompt) {
  Scan({kCoded, "", "　１．a", "　２．b", "　３．c", "　４．d", "　５．e",
        "　６．f", "　７．g", "　８．h", "x", "y", "more"});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 11);
}

TEST_F(ScanTest, TitleFollowedByTextIsWithdrawnAndThatLineNotExamined) {
  Scan({kCoded, "ＡＢＣフォーラム  (ABC)", "", "　１．掲示板", "", kPrompt});
  EXPECT_EQ(v().title_count, 2);
}

TEST_F(ScanTest, BoxedTitleNeedsNoMenu) {
  Scan({kBoxed, "ゲームの話題をどうぞ", "番号またはコマンド=1"});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 0);
  EXPECT_EQ(Name(3), "GAME.LOG");
}

TEST_F(ScanTest, EndOfFileInsideACandidateKeepsTheEntry) {
  Scan({"x", kCoded});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 0);
  Scan({kCoded, "", "　１．掲示板"});
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(v().title_skip_lines[3], 0);
}

TEST_F(ScanTest, Duplicates) {
  // The same coded title twice: entered once.
  Scan({kCoded, "", "　１．掲示板", "", kPrompt, "x", kCoded, "", "　１．掲示板",
        "", kPrompt});
  EXPECT_EQ(v().title_count, 3);
  // A SIG guide title twice: entered twice, with the same file name.
  Scan({"ＳＩＧ探検ガイド  (SGUIDE)", "", "　１．案内", "", kPrompt, "x",
        "ＳＩＧ探検ガイド  (SGUIDE)", "", "　１．案内", "", kPrompt});
  ASSERT_EQ(v().title_count, 4);
  EXPECT_EQ(Name(3), "SGUIDE.LOG");
  EXPECT_EQ(Name(4), "SGUIDE.LOG");
  // The name padded to 12 bytes, then the tab from column 19 to 24.
  const std::string gap(2 + 5, ' ');
  const std::string listed = "No. 1  SGUIDE.LOG" + gap + "ＳＩＧ探検ガイド  (SGUIDE)";
  const std::string listed2 = "No. 2  SGUIDE.LOG" + gap + "ＳＩＧ探検ガイド  (SGUIDE)";
  EXPECT_NE(console_.Text().find(listed + "\n" + listed2 + "\n"),
            std::string::npos)
      << console_.Text();
}

TEST_F(ScanTest, KnownTitlesAreNoForums) {
  Scan({"＊＊＊　電子メール　＊＊＊  (MAIL)", "a", kPrompt,
        "ＯＬＴ＋（＊）　  (OLT)", "b", kPrompt, "ＳＩＧ  (SIG)", "c"});
  EXPECT_EQ(v().title_count, 2);
}

TEST_F(ScanTest, MenuMeasuring) {
  Scan({"　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)", "1", "2", "3",
        "番号またはコマンド", "x",  // the 18-byte prompt ends this count
        "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)", "1", kPrompt,  // not measured again
        "＊＊＊　電子メール　＊＊＊  (MAIL)", "1", "2", kPrompt,  // 3
        "＊＊＊　電子メール　＊＊＊  (MAIL)", "1", kPrompt,  // 2: the last stays
        "ＯＬＴ＋（＊）　  (OLT)", "1", "2", "3", "4", kPrompt,
        "ＯＬＴ＋（＊）  (OLT)", "1", kPrompt});  // the prompt is the last line
  EXPECT_EQ(v().title_skip_lines[0], 4);
  EXPECT_EQ(v().title_skip_lines[1], 2);
  EXPECT_EQ(v().title_skip_lines[2], 5);
}

TEST_F(ScanTest, HotlineTitleMeasuresTheMainMenu) {
  Scan({"＜＜＜　Ｊ＆Ｐ　ＨＯＴＬＩＮＥ　ＭＥＮＵ　＞＞＞", "1", "2", kPrompt,
        "x"});
  EXPECT_EQ(v().title_skip_lines[0], 3);
}

TEST_F(ScanTest, FortyEightForumsFillTheTable) {
  std::string log;
  for (int i = 1; i <= 49; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "F%02d", i);
    log += "＊＊＊＊　フォーラム　＊＊＊＊  (" + std::string(code) + ")\n";
  }
  log += std::string(300, 'x') + "\n";  // after the stop: not looked at
  std::string sjis;
  for (char c : Sjis(log)) sjis += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile("van.log", sjis);
  EXPECT_FALSE(ScanFile());
  ASSERT_EQ(v().title_count, 50);
  EXPECT_EQ(Name(50), "F48.LOG");
  EXPECT_EQ(v().scan_line_count, 49);  // stopped right after the 48th
  const std::string console = console_.Text();
  EXPECT_NE(console.find("No.48  F48.LOG" + std::string(5 + 5, ' ') +
                         "フォーラム  (F48)\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("F49"), std::string::npos);
  EXPECT_NE(console.find("\n  スキャンを中断します.\n"
                         "  SIGの数がORIKANで編集できる最大数を越えました.\n"
                         "  F01.LOGからF48.LOGまでを編集します.\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console_.screen().bells(), 1);
}

TEST_F(ScanTest, LongLines) {
  WriteFile("van.log", "a\r\n" + std::string(255, 'x') + "\r\nb\r\n");
  EXPECT_FALSE(ScanFile());
  EXPECT_EQ(v().byte_count, -1 + 3 + 257 + 3);
  WriteFile("van.log", "a\r\n" + std::string(256, 'x') + "\r\nb\r\n");
  EXPECT_TRUE(ScanFile());
  EXPECT_TRUE(v().long_lines_found);
  EXPECT_EQ(v().scan_line_count, 4);
  EXPECT_EQ(v().byte_count, -1 + 3 + 257 + 3);  // 255 + 2 for the long line
  // A 255-byte line at the very end, without a line end, is not long.
  WriteFile("van.log", "a\r\n" + std::string(255, 'x'));
  EXPECT_FALSE(ScanFile());
}

TEST_F(ScanTest, LongTitleLineKeepsItsLastPiece) {
  // The line read is the last piece of an over-long line: here a title.
  WriteFile("van.log", std::string(255, 'y') + Sjis(std::string(kBoxed)) +
                           "\r\nx\r\n");
  EXPECT_TRUE(ScanFile());
  ASSERT_EQ(v().title_count, 3);
  EXPECT_EQ(Title(3), kBoxed);
}

TEST_F(ScanTest, EmptyLogConsole) {
  WriteFile("van.log", "");
  EXPECT_FALSE(ScanFile());
  EXPECT_EQ(v().scan_line_count, 1);
  EXPECT_EQ(console_.Text(),
            "･ all sig scanning" + std::string(6 + 4, ' ') +
                "1 /    1 Kbytes\n\n\n");
}

TEST_F(ScanTest, ProgressShowsTheTotalAtTheEnd) {
  std::string log;
  for (int i = 0; i < 100; ++i) log += std::string(40, 'a') + "\r\n";
  WriteFile("van.log", log);  // 4200 bytes
  ScanFile();
  EXPECT_EQ(console_.Lines()[0],
            "･ all sig scanning" + std::string(6 + 4, ' ') + "5 /    5 Kbytes");
  EXPECT_EQ(v().byte_count, 4199);
}

TEST_F(ScanTest, ForumListLines) {
  Scan({kBoxed, "x", kCoded, "", "　１．掲示板", "", kPrompt});
  // "No.", the number in 2 columns, two spaces, the name padded to 12
  // bytes (column 19), then the tab to column 24.
  const std::string expected =
      "\n"
      "No. 1  GAME.LOG" + std::string(4 + 5, ' ') + "ゲーム  (GAME)\n"
      "No. 2  TUSHIN.LOG" + std::string(2 + 5, ' ') +
      "パソコン通信フォーラム  (TUSHIN)\n"
      "\n";
  EXPECT_NE(console_.Text().find("Kbytes\n" + expected), std::string::npos)
      << console_.Text();
}

TEST_F(ScanTest, TraceKeyPrintsLaterLongLines) {
  std::string log = std::string(300, 'x') + "\r\n";  // before the key: silent
  log += "a\r\nb\r\n" + std::string(256, 'y') + "\r\nc\r\n";
  WriteFile("van.log", log);
  console_.PressOnPoll(2, kTraceKey);
  EXPECT_TRUE(ScanFile());
  const std::string console = console_.Text();
  EXPECT_NE(console.find("\n[5]\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("[2]"), std::string::npos) << console;
}

TEST_F(ScanTest, EscStopsTheScan) {
  WriteLog({"a", "b", "c"});
  console_.PressOnPoll(2, kKeyEsc);
  RunStop::Kind kind = RunStop::kStopped;
  try {
    ScanFile();
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    kind = stop.kind;
  }
  EXPECT_EQ(kind, RunStop::kUserAbort);
  EXPECT_NE(console_.Text().find("\norikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << console_.Text();
  EXPECT_FALSE(run_->work_in.is_open());
}

}  // namespace
}  // namespace orikan
