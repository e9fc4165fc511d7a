// The forum section: the short name, the sub-forum menu list, and whole runs
// through boxed and coded forums (menus, library and download dialogues
// left out, the exits S, M and F, files from an earlier run, unsafe names).
#include "engine/control/control_forum.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;
using testing::Utf8;

TEST(ForumShortNameTest, NameForTheConsole) {
  struct Row {
    std::string title;  // UTF-8
    std::string name;
    bool framed;
  };
  const Row rows[] = {
      {"＊＊＊＊　ゲーム　＊＊＊＊  (GAME)", "ゲーム ", true},
      {"＊＊＊＊　ＰＣ　あそび　＊＊＊＊  (PCA)", "ＰＣ　あそび ", true},
      {"パソコン通信  (TUSHIN)", "パソコン通信 ", false},
      // 23 bytes up to the space: cut to 22, the space is lost.
      {"パソコン通信フォーラム  (TUSHIN)", "パソコン通信フォーラム", false},
      {"ＳＩＧ探検ガイド  (SGUIDE)", "ＳＩＧ探検ガイド ", false},
      {"ＡＢＣ(X)", "", false},  // no half-width space
      {"", "", false},
  };
  for (const Row& row : rows) {
    bool framed = !row.framed;
    ShortText name = ForumShortName(Sjis(row.title), &framed);
    EXPECT_EQ(Utf8(name), row.name) << row.title;
    EXPECT_EQ(framed, row.framed) << row.title;
  }
  // Odd single-byte characters: the 22nd byte is a lead byte, kept as the
  // rule says (the console shows it as a byte that begins no character).
  ShortText cut = ForumShortName("a" + Sjis("あいうえおかきくけこさし  (X)"));
  EXPECT_EQ(cut.size(), 22);
}

TEST(ParseSubForumMenuListTest, EntriesCommentsAndLineEnds) {
  std::vector<ShortText> entries;
  ParseSubForumMenuList(";comment\r\nMENU A\r\n\r\n;x\nMENU B\nMENU C\rMENU D",
                        entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].view(), "MENU A");
  EXPECT_EQ(entries[1].view(), "MENU B");
  EXPECT_EQ(entries[2].view(), "MENU C");
  EXPECT_EQ(entries[3].view(), "MENU D");
  ParseSubForumMenuList(std::string(300, 'm') + "\r\n", entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size(), 255);
  ParseSubForumMenuList("", entries);
  EXPECT_TRUE(entries.empty());
}

constexpr std::string_view kCoded = "パソコン通信フォーラム  (TUSHIN)";
constexpr std::string_view kBoxed = "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)";
constexpr std::string_view kOtherBoxed = "＊＊＊＊　囲碁　＊＊＊＊  (IGO)";
constexpr std::string_view kMainTitle = "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)";
constexpr std::string_view kThanks = "ご利用ありがとうございました";

class ForumRunTest : public testing::RunFixture {
 protected:
  // The file's content after this run's header (an empty line and the
  // separator line), UTF-8.
  std::string Body(std::string_view name) {
    if (!Exists(name)) return "(absent)";
    static const std::regex header(
        "\n\\*-{27}  [0-9]{4}\\.[ 0-9]{2}\\.[ 0-9]{2} [0-9]{2}:[0-9]{2}  -{27}\\*\n");
    std::string all = ReadUtf8(name);
    std::smatch m;
    if (!std::regex_search(all, m, header)) return "(no header) " + all;
    return m.suffix().str();
  }
};

// A coded forum: its title and menu are passed over, the library and file
// menus, the protocol dialogue and the download announcement are left out.
TEST_F(ForumRunTest, CodedForumVisit) {
  WriteLog({"ようこそ",
            kCoded,
            "",
            "　１．掲示板",
            "　２．ライブラリィ",
            "　Ｅ．終了",
            "",
            "番号またはコマンド=1",
            "",
            "掲示板の記事です。",
            "二行目の記事です。",
            "番号またはコマンド=2",
            "",
            "ライブラリィ",
            "　１．一覧",
            "　２．ダウンロード",
            "番号またはコマンド=2",
            "",
            "ファイルを選択して下さい。",
            "　１．ABC.LZH",
            "番号またはコマンド=1",
            "",
            "プロトコルを選んで下さい。",
            "　１．XMODEM",
            "　２．ZMODEM",
            "プロトコル=2",
            "",
            "ABCDEFGH.LZHをダウンロードします。",
            "ファイル転送プログラムを起動して下さい。",
            "転送中",
            "転送終了",
            "ABCDEFGHIJKをダウンロードします。",  // 33 bytes: an ordinary line
            "ダウンロードが終わりました。",
            kThanks,
            "1", "2", "3", "4", "5"});
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(Body("TUSHIN.LOG"),
            "掲示板の記事です。\n"
            "二行目の記事です。\n"
            "ABCDEFGHIJKをダウンロードします。\n"
            "ダウンロードが終わりました。\n"
            "\n");
  EXPECT_EQ(ReadUtf8("main.log").find("記事"), std::string::npos);
  // The console line: "s:", the short name, the progress text at column 24.
  std::regex line("s:パソコン通信フォーラム[ 0-9]{4}[0-9] / {3}40 lines");
  bool found = false;
  for (const std::string& l : console_.Lines()) found |= std::regex_match(l, line);
  EXPECT_TRUE(found) << r.console;
}

// A boxed forum: its title is written, forum menus are passed over, and the
// answers S and M (in every prompt form and case) end the visit.
TEST_F(ForumRunTest, BoxedForumLeftWithSOrM) {
  const std::string_view answers[] = {
      "番号またはコマンド=S", "番号またはコマンド=s", "番号またはコマンド=M",
      "番号またはコマンド<BM>=m", "番号またはコマンド<FM>=S"};
  for (std::string_view answer : answers) {
    console_.Reset();
    WriteLog({"ようこそ", kBoxed, "ゲームフォーラムへようこそ", "フォーラム",
              "　１．掲示板", "番号またはコマンド=1", "", "ゲームの話題です。",
              answer, "", "メインの行です", "もう一行"});
    ASSERT_TRUE(Convert().completed);
    EXPECT_EQ(Body("GAME.LOG"),
              "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n"
              "ゲームフォーラムへようこそ\n"
              "ゲームの話題です。\n"
              "\n")
        << Utf8(Sjis(answer));
    // The main area goes on two lines after the answer.
    std::string main_log = ReadUtf8("main.log");
    EXPECT_NE(main_log.find("ようこそ\nメインの行です\nもう一行\n"),
              std::string::npos)
        << main_log;
    // The console line: "g:" over "s:" for the framed title.
    std::regex line("g:ゲーム {16}[ 0-9]{4}[0-9] / {3}13 lines");
    bool found = false;
    for (const std::string& l : console_.Lines()) found |= std::regex_match(l, line);
    EXPECT_TRUE(found) << console_.Text();
    ASSERT_EQ(::remove(Path("van.old").c_str()), 0);
    ASSERT_EQ(::remove(Path("GAME.LOG").c_str()), 0);
    ::remove(Path("main.log").c_str());
  }
}

// The answer F ends a boxed forum only when the line two further on is the
// main-menu title or another service's title.
TEST_F(ForumRunTest, BoxedForumLeftWithF) {
  // Another forum two lines on: the visit ends and that forum begins.
  WriteLog({"x", kBoxed, "ゲームの話題です。", "番号またはコマンド=F", "",
            kOtherBoxed, "囲碁の話題です。", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(Body("GAME.LOG"),
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\nゲームの話題です。\n\n");
  EXPECT_EQ(Body("IGO.LOG"),
            "＊＊＊＊　囲碁　＊＊＊＊  (IGO)\n囲碁の話題です。\n\n");
}

TEST_F(ForumRunTest, BoxedForumFToTheMainMenu) {
  WriteLog({"x", kBoxed, "ゲームの話題です。", "番号またはコマンド=f", "",
            kMainTitle, "メニュー1", "メニュー2", "番号またはコマンド=", "",
            "メインの行です", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(Body("GAME.LOG"),
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\nゲームの話題です。\n\n");
  // The main menu (measured by the scan: 3 lines) is passed over.
  std::string main_log = ReadUtf8("main.log");
  EXPECT_EQ(main_log.find("メニュー"), std::string::npos) << main_log;
  EXPECT_NE(main_log.find("メインの行です"), std::string::npos) << main_log;
}

TEST_F(ForumRunTest, BoxedForumFWithoutTitleStays) {
  // Two lines on is ordinary text, or the forum's own title: the visit goes
  // on with that line; the answer and the line after it are gone.
  WriteLog({"x", kBoxed, "一", "番号またはコマンド=F", "消える行", "残る行",
            "番号またはコマンド=F", "", kBoxed, "二", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(Body("GAME.LOG"),
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n一\n残る行\n"
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n二\n\n");
}

// Inside a coded forum its own title passes over the menu again; another
// forum's title is an ordinary line of this forum.
TEST_F(ForumRunTest, TitlesInsideAVisit) {
  WriteLog({"x", kCoded, "", "　１．掲示板", "", "番号またはコマンド=1", "",
            "記事です。", kBoxed, "引用された題", kCoded, "", "　１．掲示板",
            "", "番号またはコマンド=1", "", "二つ目の記事です。", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(Body("TUSHIN.LOG"),
            "記事です。\n"
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n"
            "引用された題\n"
            "\n"  // the title and 4 lines dropped; the next line is written
            "二つ目の記事です。\n\n");
  EXPECT_FALSE(Exists("GAME.LOG"));  // found by the scan, never visited
}

// Sequential mode: a session end met by the prompt handling inside a coded
// forum leaves SectionCode 0 for the rest of the step, so the fifth line
// after it, when it is the main-menu title, is dropped with the main menu's
// length (as the forum's own title would be with its menu) instead of going
// into the forum's file.
TEST_F(ForumRunTest, SessionEndInsideAForumThenTheMainMenu) {
  WriteLog({"x", kCoded, "", "　１．掲示板", "", "番号またはコマンド=1", "",
            "電子会議室", "会議室の一覧です", "　１．雑談",  // no menu: written
            kThanks, "LOG OUT   DATE 95/10/06      TIME 07:05:12", "",
            "接続しました", "", kMainTitle, "メニュー一", "番号またはコマンド=1",
            "メインメニューの行です", kThanks});
  RunInputs inputs;
  inputs.flags = kSequentialMode;
  testing::RunResult r = Convert(inputs);
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(Body("TUSHIN.LOG"), "電子会議室\n会議室の一覧です\n　１．雑談\n\n");
  EXPECT_EQ(Body("main.log"), "\nx\nメインメニューの行です\n\n");
}

TEST_F(ForumRunTest, ForumFileFromAnEarlierRunIsAppendedTo) {
  WriteFile("GAME.LOG", Sjis("前回の記事\r\n"));
  WriteLog({"x", kBoxed, "今回の記事", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("GAME.LOG"), "前回の記事\n" + Header("van.old") +
                                      "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n"
                                      "今回の記事\n\n");
}

// Forums visited in turn whose titles lead to one file (the same code, or
// two names of one file): every visit lands at the file's end, in the order
// of the visits, after what an earlier run left, whether the first visit
// creates the file or appends to it.
TEST_F(ForumRunTest, ForumsSharingAFileAppendInTheOrderOfTheVisits) {
  enum Link { kNone, kHard, kSymbolic };
  struct Row {
    std::string_view other_code;  // the second forum's code
    std::string_view earlier;     // SAME.LOG before the run (UTF-8), or none
    Link link;                    // what LINK.LOG is before the run
  };
  const Row rows[] = {
      {"SAME", "", kNone},
      {"SAME", "前回の記事\n", kNone},
      {"LINK", "前回の記事\n", kHard},
      // Not there yet when the first visit creates SAME.LOG.
      {"LINK", "", kSymbolic},
  };
  for (const Row& row : rows) {
    for (const char* name : {"SAME.LOG", "LINK.LOG", "van.old", "main.log"})
      ::remove(Path(name).c_str());
    if (!row.earlier.empty()) WriteFile("SAME.LOG", Sjis(row.earlier));
    if (row.link == kHard) {
      ASSERT_EQ(::link(Path("SAME.LOG").c_str(), Path("LINK.LOG").c_str()), 0);
    } else if (row.link == kSymbolic) {
      ASSERT_EQ(::symlink("SAME.LOG", Path("LINK.LOG").c_str()), 0);
    }
    const std::string first = "＊＊＊＊　ゲーム　＊＊＊＊  (SAME)";
    const std::string second =
        "＊＊＊＊　囲碁　＊＊＊＊  (" + std::string(row.other_code) + ")";
    const std::string exit = "番号またはコマンド=F";
    WriteLog({"x", first, "一", exit, "", second, "二", exit, "", first, "三",
              exit, "", second, "四", exit, "", first, "五", kThanks});
    testing::RunResult r = Convert();
    ASSERT_TRUE(r.completed) << r.console;
    const std::string h = Header("van.old");
    std::string expected(row.earlier);
    for (const auto& [title, text] :
         {std::pair{first, "一"}, std::pair{second, "二"}, std::pair{first, "三"},
          std::pair{second, "四"}, std::pair{first, "五"}}) {
      expected += h + title + "\n" + text + "\n\n";
    }
    EXPECT_EQ(ReadUtf8("SAME.LOG"), expected) << row.other_code << row.link;
    if (row.link != kNone) {
      EXPECT_EQ(ReadUtf8("LINK.LOG"), expected) << row.link;
    } else {
      EXPECT_FALSE(Exists("LINK.LOG"));
    }
  }
}

TEST_F(ForumRunTest, LogEndingOnTheLibraryMenuEndsTheVisit) {
  WriteLog({"x", kBoxed, "記事", "ライブラリィ"});
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(Body("GAME.LOG"), "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n記事\n\n");
}

TEST_F(ForumRunTest, ForumMenusAtTheEndOfTheLog) {
  for (std::string_view menu :
       {"フォーラム", "感想転送フォーラム", "コミュニケーション・フォーラム",
        "ファイルを選択して下さい。", "プロトコルを選んで下さい。"}) {
    WriteLog({"x", kBoxed, "記事", menu, "メニューの行"});
    ASSERT_TRUE(Convert().completed) << Utf8(Sjis(menu));
    EXPECT_EQ(Body("GAME.LOG"), "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n記事\n\n")
        << Utf8(Sjis(menu));
    ASSERT_EQ(::remove(Path("GAME.LOG").c_str()), 0);
    ASSERT_EQ(::remove(Path("van.old").c_str()), 0);
  }
}

TEST_F(ForumRunTest, SubForumMenuList) {
  WriteFile("orikan.SFM", Sjis(";サブメニュー\r\n＜サブメニュー＞\r\n"));
  WriteLog({"x", kBoxed, "記事", "＜サブメニュー＞", "　１．その一",
            "　２．その二", "番号またはコマンド=1", "", "サブの記事",
            ";サブメニュー", kThanks});
  RunInputs inputs;
  inputs.sub_forum_menu_list = Path("orikan.SFM");
  testing::RunResult r = Convert(inputs);
  ASSERT_TRUE(r.completed);
  EXPECT_NE(r.console.find("･ sub forum menu check"), std::string::npos);
  EXPECT_EQ(Body("GAME.LOG"),
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n記事\nサブの記事\n;サブメニュー\n\n");
}

// Whatever ends the list's lines (CR LF, CR or LF, mixed too), its entry
// names the sub-forum menu; an empty line of the list is no entry, so the
// empty line of the article and the text after it stay.
TEST_F(ForumRunTest, SubForumMenuListLineEndsAndEmptyLines) {
  const std::string entry = Sjis("＜サブメニュー＞");
  const struct {
    const char* name;
    std::string list;
  } rows[] = {
      {"CR LF", entry + "\r\n"},
      {"CR", entry + "\r"},
      {"LF", entry + "\n"},
      {"no line end", entry},
      {"ends in an empty line, CR LF", entry + "\r\n\r\n"},
      {"ends in empty lines, CR", entry + "\r\r\r"},
      {"ends in empty lines, LF", entry + "\n\n"},
      {"empty lines first, mixed ends", "\r\n\n\r" + entry + "\n"},
      {"empty line between entries", ";x\r\n\r\n" + entry + "\r\rOTHER\n"},
  };
  WriteLog({"x", kBoxed, "記事", "", "本文", "＜サブメニュー＞", "　１．その一",
            "　２．その二", "番号またはコマンド=1", "", "サブの記事", kThanks});
  const std::string log = ReadFile("van.log");
  for (const auto& row : rows) {
    WriteFile("van.log", log);
    ::remove(Path("GAME.LOG").c_str());
    ::remove(Path("van.old").c_str());
    WriteFile("orikan.SFM", row.list);
    RunInputs inputs;
    inputs.sub_forum_menu_list = Path("orikan.SFM");
    testing::RunResult r = Convert(inputs);
    ASSERT_TRUE(r.completed) << row.name;
    EXPECT_EQ(Body("GAME.LOG"),
              "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n記事\n\n本文\nサブの記事\n\n")
        << row.name;
  }
}

// The list is looked at afresh for every step: a change or a removal during
// the run counts from the next step on.
TEST_F(ForumRunTest, SubForumMenuListChangesTakeEffect) {
  orikan::Run run(*env_, console_, RunInputs{});
  run.v.has_sub_forum_menu_list = true;
  run.v.sub_forum_menu_list_path = Path("orikan.SFM");
  run.v.ignore_edition_no = true;
  WriteFile("van.log", Sjis("a\r\nb\r\n番号またはコマンド=1\r\nc\r\n"
                            "番号またはコマンド=2\r\nd\r\n番号またはコマンド=3\r\n"));
  ASSERT_TRUE(run.input_file.Open(*env_, Path("van.log"), OpenMode::kRead));

  WriteFile("orikan.SFM", "MENU\r\n");
  run.v.current_line = "MENU";
  run.CheckSubForumMenus();
  EXPECT_EQ(Utf8(run.v.current_line), "番号またはコマンド=1");
  run.v.current_line = "OTHER";
  run.CheckSubForumMenus();
  EXPECT_EQ(run.v.current_line.view(), "OTHER");

  WriteFile("orikan.SFM", "MENU\r\nOTHER\r\n");  // edited: a new size
  run.CheckSubForumMenus();
  EXPECT_EQ(Utf8(run.v.current_line), "番号またはコマンド=2");

  ASSERT_EQ(::remove(Path("orikan.SFM").c_str()), 0);  // removed: ignored
  run.v.current_line = "MENU";
  run.CheckSubForumMenus();
  EXPECT_EQ(run.v.current_line.view(), "MENU");

  WriteFile("orikan.SFM", "MENU\r\n");  // back again
  run.CheckSubForumMenus();
  EXPECT_EQ(Utf8(run.v.current_line), "番号またはコマンド=3");
}

// An entry that matches moves the comparison on to the prompt it reached.
TEST_F(ForumRunTest, SubForumMenuEntriesCompareWithTheLineAsItIsThen) {
  orikan::Run run(*env_, console_, RunInputs{});
  run.v.has_sub_forum_menu_list = true;
  run.v.sub_forum_menu_list_path = Path("orikan.SFM");
  run.v.ignore_edition_no = true;
  WriteFile("van.log", Sjis("a\r\n番号またはコマンド=1\r\nb\r\n番号またはコマンド=2\r\n"));
  ASSERT_TRUE(run.input_file.Open(*env_, Path("van.log"), OpenMode::kRead));
  WriteFile("orikan.SFM", "MENU\r\n" + Sjis("番号またはコマンド=1\r\n"));
  run.v.current_line = "MENU";
  run.CheckSubForumMenus();
  EXPECT_EQ(Utf8(run.v.current_line), "番号またはコマンド=2");
}

// The forum's file name comes from the session log: it may not be the
// session log itself, nor today's log.
TEST_F(ForumRunTest, ForumFileThatIsTheSessionLogIsRefused) {
  WriteLog({"x", kBoxed, "記事", kThanks}, "GAME.LOG");
  const std::string before = ReadFile("GAME.LOG");
  RunInputs inputs;
  inputs.log_file = Path("GAME.LOG");
  testing::RunResult r = Convert(inputs);
  ASSERT_TRUE(r.stopped);
  EXPECT_NE(r.console.find("\n[" + Path("GAME.LOG") + "] は無効なファイル名です。\n"
                           "--- Hit any key ---"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(ReadFile("GAME.LOG"), before);
}

TEST_F(ForumRunTest, ForumFileThatIsTodaysLogIsRefused) {
  WriteLog({"x", kBoxed, "記事", kThanks});
  RunInputs inputs;
  inputs.today_log = Path("GAME.LOG");
  testing::RunResult r = Convert(inputs);
  ASSERT_TRUE(r.stopped);
  EXPECT_NE(r.console.find("\ncannot open " + Path("GAME.LOG") +
                           "\n--- Hit any key ---"),
            std::string::npos)
      << r.console;
}

TEST_F(ForumRunTest, UnsafeForumCodeStaysInTheOutputDirectory) {
  WriteLog({"x", "＊＊＊＊　x　＊＊＊＊  (../../x)", "記事", kThanks});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(Body("______x.LOG"), "＊＊＊＊　x　＊＊＊＊  (../../x)\n記事\n\n");
}

TEST_F(ForumRunTest, ForumFileThatCannotBeOpened) {
  ASSERT_EQ(::mkdir(Path("GAME.LOG").c_str(), 0755), 0);
  WriteLog({"x", kBoxed, "記事", kThanks});
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.stopped);
  EXPECT_NE(r.console.find(Path("GAME.LOG") +
                           "がアクセスできません.orikanの実行を中断します."),
            std::string::npos)
      << r.console;
}

// Over-long lines inside a visit reach the forum file broken into lines of
// 80 bytes, through the long-line check's copy.
TEST_F(ForumRunTest, LongLinesInsideAVisit) {
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "あ";  // 300 bytes
  WriteLog({"x", kBoxed, std::string(300, 'x'), wide, "短い行", kThanks});
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.completed) << r.console;
  std::string a40;
  for (int i = 0; i < 40; ++i) a40 += "あ";
  std::string a30;
  for (int i = 0; i < 30; ++i) a30 += "あ";
  EXPECT_EQ(Body("GAME.LOG"),
            "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)\n" +
                std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n" +
                std::string(80, 'x') + "\n" + std::string(60, 'x') + "\n" +
                a40 + "\n" + a40 + "\n" + a40 + "\n" + a30 + "\n" +
                "短い行\n\n");
  EXPECT_FALSE(Exists("$orklog$.log"));
  EXPECT_FALSE(Exists("van.log"));
  EXPECT_TRUE(Exists("van.old"));
  EXPECT_NE(r.console.find("･ Exist lines with 255 over charactors !"),
            std::string::npos);
}

}  // namespace
}  // namespace orikan
