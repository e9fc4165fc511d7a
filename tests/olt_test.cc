// The OLT file edition in both modes, with and without an earlier olt.log,
// and the OLT section in whole conversions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan::testing {
namespace {

const std::string kRule(48, '-');
const std::string kSep = "*" + std::string(27, '-') + "  1995.10. 6 07:05  " +
                         std::string(27, '-') + "*";

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// olttmp.$$$ as the main pass leaves it: header, one SIG OLT visit with a
// talk (a repeated line, an empty line, a channel prompt), closing line.
const std::vector<std::string> kRawTalk = {
    "",
    kSep,
    "`",
    "`" + kRule,
    "`   SIG OLT of ＊＊＊＊　テスト　＊＊＊＊  (TEST)",
    "`" + kRule,
    "`",
    "チャンネル番号またはコマンド=1",
    "[01:ABC12345:たろう] こんにちは",
    "",
    "[01:ABC12345:たろう] こんにちは",
    "`",
    "`-------- ＯＬＴを終了しました。",
    "`",
    "`",
    "`-------- ＳＩＧ内ＯＬＴを終了しました。",
    "`",
    "",
};

// What the talk formatter makes of it.
const std::vector<std::string> kEdited = {
    "",
    kRule,
    "   SIG OLT of ＊＊＊＊　テスト　＊＊＊＊  (TEST)",
    kRule,
    "",
    "[たろう] こんにちは",
    "",
    "-------- ＯＬＴを終了しました。",
    "",
    "",
    "-------- ＳＩＧ内ＯＬＴを終了しました。",
    "",
};

// The lines the plain mode appends: no empty lines, no backquotes.
const std::vector<std::string> kTakenOver = {
    kSep,
    "",
    kRule,
    "   SIG OLT of ＊＊＊＊　テスト　＊＊＊＊  (TEST)",
    kRule,
    "",
    "チャンネル番号またはコマンド=1",
    "[01:ABC12345:たろう] こんにちは",
    "[01:ABC12345:たろう] こんにちは",
    "",
    "-------- ＯＬＴを終了しました。",
    "",
    "",
    "-------- ＳＩＧ内ＯＬＴを終了しました。",
    "",
};

const char kEarlier[] = "前回の記録\n";

class EditOltFileTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    std::string raw;
    for (const std::string& l : kRawTalk) raw += Sjis(l) + "\r\n";
    WriteFile("olttmp.$$$", raw);
  }

  // A run with the given flags whose main pass is over, today's log open.
  void MakeRun(bool not_edition, bool ignore_edition_no = false) {
    RunInputs inputs;
    inputs.output_path = dir_;
    run_ = std::make_unique<orikan::Run>(*env_, console_, inputs);
    run_->v.output_directory = dir_;
    run_->v.separator_line = kSep;
    run_->v.not_edition_olt_file = not_edition;
    run_->v.ignore_edition_no = ignore_edition_no;
    ASSERT_TRUE(run_->OpenTextFile(run_->today_log_file, Path("today.log"),
                                   OpenMode::kCreate));
    run_->v.today_log_enabled = true;
  }

  // Run EditOltFile; true when it returned, false when the run stopped.
  bool Edit() {
    bool returned = true;
    try {
      run_->EditOltFile(Path("olttmp.$$$"));
    } catch (const RunStop&) {
      returned = false;
    }
    run_->today_log_file.Close();
    return returned;
  }

  void WriteEarlierOltLog() { WriteFile("olt.log", SjisLines({"前回の記録"})); }

  std::unique_ptr<orikan::Run> run_;
};

TEST_F(EditOltFileTest, EditionIntoNewOltLog) {
  WriteFile("olttmp2.$$$", "stale\r\n");
  MakeRun(false);
  ASSERT_TRUE(Edit());
  EXPECT_EQ(ReadUtf8("olt.log"), "\n" + kSep + "\n\n" + Join(kEdited));
  EXPECT_EQ(ReadUtf8("today.log"), Join(kEdited));
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_FALSE(Exists("olttmp2.$$$"));
  // 16 lines after the two top lines were read with counting.
  EXPECT_NE(console_.Text().find("･ olt file edition      " +
                                 std::string("   17") + "   ..end"),
            std::string::npos)
      << console_.Text();
}

TEST_F(EditOltFileTest, EditionAppendsAndTodaysLogGetsEachLineOnce) {
  WriteEarlierOltLog();
  MakeRun(false);
  ASSERT_TRUE(Edit());
  EXPECT_EQ(ReadUtf8("olt.log"),
            std::string(kEarlier) + "\n" + kSep + "\n\n" + Join(kEdited));
  EXPECT_EQ(ReadUtf8("today.log"), Join(kEdited));
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_FALSE(Exists("olttmp2.$$$"));
  EXPECT_NE(console_.Text().find("･ olt.log appending     ..end"),
            std::string::npos)
      << console_.Text();
}

TEST_F(EditOltFileTest, EditionWithoutCountShowsNoNumber) {
  MakeRun(false, /*ignore_edition_no=*/true);
  ASSERT_TRUE(Edit());
  EXPECT_NE(console_.Text().find("･ olt file edition" + std::string(14, ' ') +
                                 "..end"),
            std::string::npos)
      << console_.Text();
}

TEST_F(EditOltFileTest, PlainModeRenamesWhenThereIsNoOltLog) {
  const std::string raw = ReadFile("olttmp.$$$");
  MakeRun(true);
  ASSERT_TRUE(Edit());
  EXPECT_EQ(ReadFile("olt.log"), raw);  // backquotes and empty lines kept
  EXPECT_EQ(ReadFile("today.log"), "");
  EXPECT_FALSE(Exists("olttmp.$$$"));
}

TEST_F(EditOltFileTest, PlainModeAppendsWithoutBackquotesOrEmptyLines) {
  WriteEarlierOltLog();
  MakeRun(true);
  ASSERT_TRUE(Edit());
  EXPECT_EQ(ReadUtf8("olt.log"), std::string(kEarlier) + Join(kTakenOver));
  EXPECT_EQ(ReadUtf8("today.log"), Join(kTakenOver));
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_NE(console_.Text().find("･ olt.log appending     ..end"),
            std::string::npos)
      << console_.Text();
}

// A read-only olt.log fails FileExists but is still there: the run must
// stop rather than replace it by a rename. The stop removes the edition it
// made (the log keeps its name, so the next run makes it again).
TEST_F(EditOltFileTest, ReadOnlyOltLogStopsTheEdition) {
  WriteEarlierOltLog();
  ASSERT_EQ(::chmod(Path("olt.log").c_str(), 0444), 0);
  MakeRun(false);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(ReadUtf8("olt.log"), kEarlier);
  EXPECT_NE(console_.Text().find(Path("olt.log") + "がアクセスできません."),
            std::string::npos)
      << console_.Text();
  EXPECT_FALSE(Exists("olttmp2.$$$"));
}

TEST_F(EditOltFileTest, ReadOnlyOltLogStopsThePlainMode) {
  const std::string raw = ReadFile("olttmp.$$$");
  WriteEarlierOltLog();
  ASSERT_EQ(::chmod(Path("olt.log").c_str(), 0444), 0);
  MakeRun(true);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(ReadUtf8("olt.log"), kEarlier);
  EXPECT_NE(console_.Text().find(Path("olt.log") + "がアクセスできません."),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFile("olttmp.$$$"), raw);
}

// ----- the OLT section in whole conversions -----
// (The main visits, a SIG OLT with header and footer and a logout inside a
// talk are golden cases under tests/data/olt.)

class OltSectionTest : public RunFixture {};

const char kLogout[] = "LOG OUT   DATE 95/10/06      TIME 07:05:12";

TEST_F(OltSectionTest, GreetingAsTheLastLineIsCopied) {
  WriteLog({"ＯＬＴ＋（＊）  (OLT)", "　１．トーク", "番号またはコマンド=1",
            "どうぞ、ご利用を始めて下さい。"});
  const std::string header = Header();
  RunInputs inputs;
  inputs.flags = kNotEditionOltFile;
  ASSERT_TRUE(Convert(inputs).completed);
  EXPECT_EQ(ReadUtf8("olt.log"),
            header + Join({"どうぞ、ご利用を始めて下さい。", "`",
                           "`-------- ＯＬＴを終了しました。", "`", ""}));
}

// A SIG OLT whose plaza runs to the end of the log: the plaza lines reach
// oltb.log and the visit still gets its footer.
TEST_F(OltSectionTest, SigOltPlazaToTheEndOfTheLog) {
  WriteLog({
      "＊＊＊＊　テスト　＊＊＊＊  (TEST)",
      "ＯＬＴ（＊）",
      "　１．ＯＬＴ広場",
      "番号またはコマンド=1",
      "＊＊＊＊　ＯＬＴ広場　＊＊＊＊",
      "ＯＬＴ広場",
      "＝＝＝",
      "お知らせ一",
      "お知らせ二",
  });
  const std::string header = Header();
  RunInputs inputs;
  inputs.flags = kNotEditionOltFile;
  ASSERT_TRUE(Convert(inputs).completed);
  EXPECT_EQ(ReadUtf8("oltb.log"),
            header + Join({"＊＊＊＊　ＯＬＴ広場　＊＊＊＊", "お知らせ一",
                           "お知らせ二"}));
  EXPECT_EQ(
      ReadUtf8("olt.log"),
      header + Join({"`", "`" + kRule,
                     "`   SIG OLT of ＊＊＊＊　テスト　＊＊＊＊  (TEST)",
                     "`" + kRule, "`", "`",
                     "`-------- ＳＩＧ内ＯＬＴを終了しました。", "`", ""}));
}

// Leaving a SIG OLT from the plaza for another section writes no footer.
TEST_F(OltSectionTest, SigOltLeftFromThePlazaHasNoFooter) {
  WriteLog({
      "＊＊＊＊　テスト　＊＊＊＊  (TEST)",
      "ＯＬＴ（＊）",
      "　１．ＯＬＴ広場",
      "番号またはコマンド=1",
      "＊＊＊＊　ＯＬＴ広場　＊＊＊＊",
      "お知らせ一",
      "＊＊＊　電子メール　＊＊＊  (MAIL)",
  });
  const std::string header = Header();
  RunInputs inputs;
  inputs.flags = kNotEditionOltFile;
  ASSERT_TRUE(Convert(inputs).completed);
  EXPECT_EQ(ReadUtf8("oltb.log"),
            header + Join({"＊＊＊＊　ＯＬＴ広場　＊＊＊＊", "お知らせ一"}));
  EXPECT_EQ(ReadUtf8("olt.log"),
            header + Join({"`", "`" + kRule,
                           "`   SIG OLT of ＊＊＊＊　テスト　＊＊＊＊  (TEST)",
                           "`" + kRule, "`", ""}));
}

// The header lines of a conference-room screen met in the plaza go to the
// OLT temporary file, and through the two-target writer to today's log too.
TEST_F(OltSectionTest, ConferenceRoomHeaderInThePlazaGoesToTheTalkFile) {
  WriteLog({
      "ＯＬＴ＋（＊）  (OLT)",
      "　１．ＯＬＴ＋広場",
      "番号またはコマンド=1",
      "＊＊＊＊　ＯＬＴ＋広場　＊＊＊＊",
      "電子会議室",
      "会議室の一覧",
      "ただいま準備中です",
      "お知らせ一",
  });
  const std::string header = Header();
  RunInputs inputs;
  inputs.flags = kNotEditionOltFile;
  inputs.today_log = Path("today.log");
  ASSERT_TRUE(Convert(inputs).completed);
  const std::vector<std::string> room = {"電子会議室", "会議室の一覧",
                                         "ただいま準備中です"};
  EXPECT_EQ(ReadUtf8("olt.log"), header + Join(room) + "\n");
  EXPECT_EQ(ReadUtf8("oltb.log"),
            header + Join({"＊＊＊＊　ＯＬＴ＋広場　＊＊＊＊", "お知らせ一"}));
  EXPECT_EQ(ReadUtf8("today.log"), "\n＊＊＊＊　ＯＬＴ＋広場　＊＊＊＊\n" +
                                       Join(room) + "お知らせ一\n");
}

TEST_F(OltSectionTest, NoOltVisitLeavesOltLogAlone) {
  WriteFile("olt.log", SjisLines({"前回の記録"}));
  WriteLog({"　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)", "　１．電子メール",
            "番号またはコマンド=OFF", "", "ご利用ありがとうございました",
            kLogout});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("olt.log"), kEarlier);
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_FALSE(Exists("olttmp2.$$$"));
}

}  // namespace
}  // namespace orikan::testing
