// The mail editor: its line shapes and prompt rules as tables, and whole
// runs over small mail sessions (verbatim copy of a mail read, lists and
// composed mail left out, ID lines, the mail menu met again).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/control/control_mail.h"
#include "engine/texts_core.h"
#include "engine/texts_sections.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::RunResult;
using testing::Sjis;
using testing::Utf8;

struct Row {
  std::string line;  // Shift-JIS
  bool expected;
};

TEST(MailTextsTest, ByteLengths) {
  EXPECT_EQ(text::kMailListReceived.size(), 10u);
  EXPECT_EQ(text::kMailListSent.size(), 12u);
  EXPECT_EQ(text::kMailCommandEquals.size(), 9u);
  EXPECT_EQ(text::kMailAcceptedAddressee.size(), 14u);
  EXPECT_EQ(text::kMailDeleteQuestion.size(), 29u);
  EXPECT_EQ(text::kMailConfirmQuestion.size(), 15u);
  EXPECT_EQ(text::kMailLinesAccepted.size(), 20u);
  EXPECT_EQ(text::kMailAddresseeOrCommand.size(), 24u);
}

TEST(MailLinesTest, HeadingLine) {
  const Row rows[] = {
      {"#00000001         95/10/06    07:05:30", true},
      // The separators are not examined.
      {"#12345678         99-12-31    23.59.59", true},
      {"#00000001         95X10X06    07X05X30", true},
      // 37 and 39 bytes.
      {"#00000001        95/10/06    07:05:30", false},
      {"#00000001          95/10/06    07:05:30", false},
      {"#00000001         95/10/06    07:05:30 ", false},
      // One field broken at a time.
      {"$00000001         95/10/06    07:05:30", false},
      {"#0000 001         95/10/06    07:05:30", false},
      {"#00000001X        95/10/06    07:05:30", false},
      {"#00000001         9A/10/06    07:05:30", false},
      {"#00000001         95/1 /06    07:05:30", false},
      {"#00000001         95/10/0X    07:05:30", false},
      {"#00000001         95/10/06   X07:05:3", false},
      {"#00000001         95/10/06    07:0X:30", false},
      {"#00000001         95/10/06    07:05:3 ", false},
      {"", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(IsMailHeadingLine(r.line), r.expected) << "[" << r.line << "]";
}

TEST(MailLinesTest, IdLine) {
  const Row rows[] = {
      {Sjis("発信者：PCS12345  山田　太郎"), true},
      {Sjis("受信者：NEC00001  佐藤"), true},
      {Sjis("        PCS12345  鈴木"), true},  // a further recipient
      {Sjis("発信者：  AB123   山田"), true},  // trimmed, begins with A
      {Sjis("発信者：PCS12345  x"), true},     // 19 bytes
      // The ID field trimmed is empty.
      {Sjis("発信者：        山田　太郎"), false},
      {Sjis("発信者：PCS12345  "), false},  // 18 bytes
      {Sjis("発信者：12345678  山田"), false},
      {Sjis("発信者：pcs12345  山田"), false},
      {Sjis("発信者：PCS-1234  山田"), false},
      {Sjis("発信者：PCS1234５ 山田"), false},
      {Sjis("発信者:PCS12345  山田"), false},
      {Sjis("差出人：PCS12345  山田"), false},
      {Sjis(" 発信者：PCS12345  山田"), false},
      {Sjis("       PCS12345  山田"), false},
      {"", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(IsMailIdLine(r.line), r.expected) << Utf8(r.line);
}

TEST(MailLinesTest, DeleteConfirmation) {
  const Row rows[] = {
      {Sjis("3を削除します。よろしいですか=Y"), true},
      {Sjis("No.12を削除します。よろしいですか="), true},
      {Sjis("を削除します。よろしいですか=Y"), false},  // at position 1
      {Sjis("Aを削除します。よろしいですか=Y"), false},
      {Sjis("３を削除します。よろしいですか=Y"), false},  // full-width digit
      {Sjis("3を削除します。よろしいですか"), false},
      // Only the first occurrence counts.
      {Sjis("Xを削除します。よろしいですか=1を削除します。よろしいですか="),
       false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(IsDeleteConfirmation(r.line), r.expected) << Utf8(r.line);
}

TEST(MailLinesTest, PromptSkip) {
  struct SkipRow {
    const char* line;  // UTF-8
    int64_t before;
    int64_t after;
  };
  const SkipRow rows[] = {
      {"受付宛先名：　PCS12345", 0, 1},
      {"受付宛先名：PCS12345", 0, 0},
      {"メールは届いていません。", 0, 1},
      {"メールは届いていません。 ", 0, 0},
      {"宛先コードを入力して下さい。", 0, -1},
      {"追加宛先コードまたはコマンド=PCS12345", 0, 1},
      {"追加宛先コードまたはコマンド", 0, 0},
      {"メール文書    12 行を受け付けました。", 0, -1},
      {"メール文書   12 行を受け付けました。", 0, 0},
      {"Ｇを入力すると送信します。", 0, -1},
      {"3を削除します。よろしいですか=", 0, 1},
      // The question with a one-byte answer at the end of the line.
      {"この内容で送信します。よろしいですか=Y", 0, 1},
      {"よろしいですか=N", -1, 1},
      {"この内容で送信します。よろしいですか=", 0, 0},
      {"この内容で送信します。よろしいですか=", -1, -1},
      {"この内容で送信します。よろしいですか=YY", 0, 0},
      {"＊　宛先グループ　メンテナンスメニュー　＊  (ATESAKI)", 0, 5},
      {"＊　不在者通知メニュー　＊  (HUZAI)", 0, 4},
      {"宛先コードまたはコマンド=PCS12345", 0, 1},
      {"宛先コードまたはコマンド", 0, 1},
      {"　　送　信　処　理　中", 0, 8},
      {"　　送　信　処　理　中　", 0, 0},
      // An ordinary line keeps what was set before.
      {"本文です。", 0, 0},
      {"本文です。", 3, 3},
      {"", -1, -1},
  };
  for (const SkipRow& r : rows)
    EXPECT_EQ(MailPromptSkip(Sjis(r.line), r.before), r.after) << r.line;
}

// ----- whole runs -----

class MailRunTest : public testing::RunFixture {
 protected:
  // The mail file as this run wrote it: header, lines, footer.
  std::string MailLog(std::initializer_list<std::string_view> lines) {
    std::string out = Header();
    for (std::string_view l : lines) out += std::string(l) + "\n";
    return out + "\n";
  }
  RunInputs WithFlags(uint16_t flags) {
    RunInputs in;
    in.flags = flags;
    return in;
  }
};

constexpr const char* kMailTitle = "＊＊＊　電子メール　＊＊＊  (MAIL)";
constexpr const char* kLogout = "LOG OUT   DATE 95/10/06      TIME 07:30:00";

// A received-mail list and its page prompts, then a mail read: the heading
// and the mail are written as read; nothing of the menu, the list or the
// prompts is.
TEST_F(MailRunTest, MailReadIsWrittenVerbatim) {
  WriteLog({
      kMailTitle,
      "",
      "　１．到着メールを読む",
      "　２．メールを書く",
      "",
      "番号またはコマンド=1",  // the mail menu is measured to here: 5 lines
      "",
      "到着メール　総数：　２",
      "番号　発信者　　　　　　　　　件名",
      "　１　PCS12345 山田　太郎　　こんにちは",
      "番号またはコマンド=",
      "番号またはコマンド=N",
      "　２　NEC00001 佐藤　一郎　　お知らせ",
      "番号またはコマンド=1",
      "",
      "#00000001         95/10/06    07:05:30",
      "発信者：PCS12345  山田　太郎",
      "受信者：NEC12345  鈴木　花子",
      "件名　：こんにちは",
      "本文の一行目です。　  ",
      "",
      "番号またはコマンド=",
      "番号またはコマンド=E",
      "",
      kLogout,
  });
  RunResult r = Convert(WithFlags(kListMailIds));
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"), MailLog({
                                      "#00000001         95/10/06    07:05:30",
                                      "発信者：PCS12345  山田　太郎",
                                      "受信者：NEC12345  鈴木　花子",
                                      "件名　：こんにちは",
                                      "本文の一行目です。　  ",
                                      "",
                                  }));
  // Sender and recipient lines inside a copied mail list no ID.
  EXPECT_TRUE(Exists("id.lst"));
  EXPECT_EQ(ReadFile("id.lst"), "");
  // One console line for the mail: the name padded to 21 bytes, the
  // progress text at the next tab stop (column 24), its count last updated
  // at the end of the log (25 lines, counter 26).
  EXPECT_NE(r.console.find("\nm:山田　太郎" + std::string(11, ' ') + " " +
                           "   26 /   26 lines\n"),
            std::string::npos)
      << r.console;
}

// A heading of 37 bytes is no heading: the lines after it are examined one
// by one, trimmed and tested against the prompts, and their ID lines are
// listed.
TEST_F(MailRunTest, LinesOutsideAMailAreTrimmedAndListed) {
  const std::string s78 = "七十八バイトの行" + std::string(62, ' ');  // 16 + 62
  const std::string s79 =
      "七十九バイトの行　" + std::string(61, ' ');  // 18 + 61
  WriteLog({
      kMailTitle,
      "",
      "番号またはコマンド=1",  // menu of 2 lines
      "",
      "#00000002        95/10/06    08:00:00",
      "発信者：PCS12345  山田　太郎　",
      "受信者：        佐藤　一郎",
      "        NEC00002  田中",
      s78,
      s79,
      "この内容で送信します。よろしいですか=",
      "この内容で送信します。よろしいですか=Y",
      "落とされる行",
      "おわり",
      kLogout,
  });
  ASSERT_EQ(Sjis(s78).size(), 78u);
  ASSERT_EQ(Sjis(s79).size(), 79u);
  RunResult r = Convert(WithFlags(kListMailIds));
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"), MailLog({
                                      "#00000002        95/10/06    08:00:00",
                                      "発信者：PCS12345  山田  太郎",
                                      "受信者：        佐藤  一郎",
                                      "        NEC00002  田中",
                                      "七十八バイトの行",
                                      s79,
                                      "この内容で送信します。よろしいですか=",
                                      "おわり",
                                  }));
  // The empty ID field lists nothing; the listed line runs from byte 9,
  // right-trimmed. Only the mail listing writes here.
  EXPECT_EQ(ReadUtf8("id.lst"), "PCS12345  山田  太郎\nNEC00002  田中\n");
  EXPECT_EQ(r.console.find("\nm:"), std::string::npos) << r.console;
}

TEST_F(MailRunTest, IdLinesNeedTheMailOption) {
  WriteLog({kMailTitle, "", "番号またはコマンド=1", "",
            "発信者：PCS12345  山田", "おわり", kLogout});
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_FALSE(Exists("id.lst"));
  EXPECT_EQ(ReadUtf8("mail.log"),
            MailLog({"発信者：PCS12345  山田", "おわり"}));
}

// Sending a mail: the addressee prompts, the composed text up to the
// command prompt and the line after it, and the host's answers reach no
// file; a mail read afterwards is.
TEST_F(MailRunTest, ComposedMailIsLeftOut) {
  WriteLog({
      kMailTitle,
      "",
      "番号またはコマンド=2",  // menu of 2 lines; the prompt drops the next
      "",
      "宛先コードを入力して下さい。",
      "宛先コードまたはコマンド=PCS12345",
      "",
      "受付宛先名：　山田　太郎",
      "",
      "追加宛先コードまたはコマンド=",
      "",
      "先頭１行に文書名を入力し、その後にメッセージを入力して下さい。",
      "ご相談の件",
      "明日の会議ですが、よろしいですか=Y",
      "番号またはコマンド=1",  // inside the text: ends nothing
      "コマンド=S",
      "",
      "メール文書    12 行を受け付けました。",
      "Ｇを入力すると送信します。",
      "メールは届いていません。",
      "",
      "　　送　信　処　理　中",
      "1",
      "2",
      "3",
      "4",
      "5",
      "6",
      "7",
      "8",
      "#00000003         95/10/06    09:00:00",
      "本文",
      "コマンド=E",
      kLogout,
  });
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"),
            MailLog({"#00000003         95/10/06    09:00:00", "本文"}));
}

// Back at the mail menu: with no prompt after it for the scan to measure,
// the menu length is the start value 10, so the title and the 9 lines after
// it are dropped and the 10th is examined, each time the title comes.
TEST_F(MailRunTest, MailTitleMetAgain) {
  WriteLog({
      kMailTitle,
      "m1",
      "m2",
      "m3",
      "m4",
      "m5",
      "m6",
      "m7",
      "m8",
      "m9",
      "一通目の本文です。",
      kMailTitle,
      "n1",
      "n2",
      "n3",
      "n4",
      "n5",
      "n6",
      "n7",
      "n8",
      "n9",
      "二通目の本文です。",
      kLogout,
  });
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"),
            MailLog({"一通目の本文です。", "二通目の本文です。"}));
}

// A list of sent mail whose prompt is answered: the answered prompt is
// dispatched and then examined by the section (dropped with the next line).
TEST_F(MailRunTest, SentMailListUpToTheAnsweredPrompt) {
  WriteLog({
      kMailTitle,
      "",
      "番号またはコマンド=3",
      "",
      "送信済メール　総数：　１",
      "　１　PCS12345　山田",
      "番号またはコマンド=H",
      "　番号：メールを読みます",
      "番号またはコマンド=1",
      "落とされる行",
      "リストの後に残る行です。",
      kLogout,
  });
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"), MailLog({"リストの後に残る行です。"}));
}

// A list left with M: the dispatch of the answered prompt finds the main
// menu two lines on, the mail section returns at once, and the main-area
// editor passes over that menu. Nothing reaches mail.log, which is deleted
// as too small.
TEST_F(MailRunTest, ListLeftWithMEndsTheSectionAtOnce) {
  WriteLog({
      kMailTitle,
      "",
      "番号またはコマンド=1",  // menu of 2 lines
      "",
      "到着メール　総数：　１",
      "　１　PCS12345 山田　太郎　　こんにちは",
      "番号またはコマンド=M",
      "",
      "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
      "",
      "　１．電子メール",
      "",
      "番号またはコマンド=E",  // the main menu is measured to here: 4 lines
      "",
      "メインに戻った行です。",
      kLogout,
  });
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_FALSE(Exists("mail.log")) << ReadUtf8("mail.log");
  EXPECT_EQ(ReadUtf8("main.log"), Header() + "\nメインに戻った行です。\n\n");
}

// The session log ends inside a mail being copied, inside a list and
// inside a composed mail: the run ends with what was written so far.
TEST_F(MailRunTest, LogEndsInsideALoop) {
  struct Case {
    std::initializer_list<std::string_view> tail;
    std::string mail_log;  // lines after the header, before the footer
  };
  const Case cases[] = {
      {{"#00000001         95/10/06    07:05:30", "本文"},
       "#00000001         95/10/06    07:05:30\n本文\n"},
      {{"到着メール　総数：　１", "　１　PCS12345"}, ""},
      {{"先頭１行に文書名を入力し、その後にメッセージを入力して下さい。", "題"},
       ""},
  };
  for (const Case& c : cases) {
    std::string log =
        testing::SjisLines({kMailTitle, "", "番号またはコマンド=1", ""});
    for (std::string_view l : c.tail) log += Sjis(l) + "\r\n";
    WriteFile("van.log", log);
    WriteFile("mail.log", "before\r\n" + std::string(20, 'x') + "\r\n");
    RunResult r = Convert();
    ASSERT_TRUE(r.completed) << r.console;
    EXPECT_EQ(ReadUtf8("mail.log"), "before\n" + std::string(20, 'x') + "\n" +
                                        Header() + c.mail_log + "\n");
    std::remove(Path("van.old").c_str());
  }
}

// Leaving the mail on a title: the title goes to the next editor as it
// stands (not trimmed), and with several equal forum entries the last one
// counts.
TEST(MailSectionTest, TitleEndsTheVisitUntrimmed) {
  testing::TestConsole console;
  orikan::Run run(*DefaultEnv(), console, RunInputs{});
  const ShortText forum(Sjis("ＳＩＧ探検ガイド  (SGUIDE)"));
  run.v.title_count = 4;
  run.v.title_table[3] = forum;
  run.v.title_table[4] = forum;

  run.v.section_code = 1;
  run.v.current_line = forum;
  run.MailSection();
  EXPECT_EQ(run.v.section_code, 4);
  EXPECT_EQ(run.v.current_line, forum);

  run.v.section_code = 1;
  run.v.current_line = ShortText(text::kMainTitle);
  run.MailSection();
  EXPECT_EQ(run.v.section_code, 0);
  EXPECT_EQ(run.v.current_line.view(), text::kMainTitle);
}

// The console line of a mail read: the name from byte 19 padded to 21
// bytes (empty for a bare "発信者：", whole when longer), the progress text
// at the next tab stop, the cursor right after its line number.
TEST(MailSectionTest, ConsoleLine) {
  struct ConsoleRow {
    const char* line;
    const char* name;
    int pad;     // spaces up to the tab stop
    int cursor;  // column after the line number
  };
  const ConsoleRow rows[] = {
      {"発信者：PCS12345  山田", "山田", 18, 29},
      {"発信者：", "", 22, 29},
      {"発信者：PCS12345  ＡＢＣＤＥＦＧＨＩＪＫＬ", "ＡＢＣＤＥＦＧＨＩＪＫＬ",
       6, 37},
  };
  for (const ConsoleRow& r : rows) {
    testing::TestConsole console;
    orikan::Run run(*DefaultEnv(), console, RunInputs{});
    run.v.line_counter = 7;
    run.v.scan_line_count = 30;
    run.v.current_line = ShortText(Sjis(r.line));
    run.PrintMailConsoleLine();
    EXPECT_EQ(console.Lines().back(), "m:" + std::string(r.name) +
                                          std::string(r.pad, ' ') +
                                          "    7 /   30 lines")
        << r.line;
    EXPECT_EQ(console.Column(), r.cursor) << r.line;
  }
}

// Leaving through the main menu: its menu is passed over by the main-area
// editor and reaches no file.
TEST_F(MailRunTest, MainMenuAfterMailIsPassedOver) {
  WriteLog({
      kMailTitle,
      "",
      "番号またはコマンド=1",
      "",
      "リストの後に残る行です。",
      "番号またはコマンド=E",
      "",
      "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
      "",
      "　１．電子メール",
      "",
      "番号またはコマンド=E",  // the main menu is measured to here: 4 lines
      "",
      kLogout,
  });
  RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(ReadUtf8("mail.log"), MailLog({"リストの後に残る行です。"}));
  std::string main_log = ReadUtf8("main.log");
  EXPECT_EQ(main_log.find("ＰＣ－ＶＡＮ"), std::string::npos) << main_log;
  EXPECT_EQ(main_log.find("電子メール"), std::string::npos) << main_log;
}

}  // namespace
}  // namespace orikan
