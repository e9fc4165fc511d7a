// The section dispatch, the main-menu editor, the jump landing search and
// the session end: single operations on a prepared run, then whole runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "tests/run_harness.h"

namespace orikan {
namespace {

using testing::CountOf;

constexpr const char* kMainTitle = "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)";
constexpr const char* kHotline = "＜＜＜　Ｊ＆Ｐ　ＨＯＴＬＩＮＥ　ＭＥＮＵ　＞＞＞";
constexpr const char* kMailTitle = "＊＊＊　電子メール　＊＊＊  (MAIL)";
constexpr const char* kOltTitle = "ＯＬＴ＋（＊）  (OLT)";
constexpr const char* kForum = "＊＊＊＊　ＰＣ文化　＊＊＊＊  (PCCUL)";
constexpr const char* kThanks = "ご利用ありがとうございました";
// Whole-run tests put this line first in the log, and because it is ordinary text, their expected
// main.log begins with it too.
constexpr const char* kFiller =
    "This line keeps the output file above one hundred bytes.";

// The single-operation tests open a log, overwrite the current line with SetCurrent and call one
// method. What remains unread in the log then shows how far that method read. The whole-run tests
// write van.log, convert it and compare the output files.
class DispatchTest : public testing::RunHarness {
 protected:
  // `title` followed by `n` numbered lines "<stem>1".."<stem>n".
  static std::vector<std::string> Block(const char* title, int n,
                                        const std::string& stem) {
    // The title comes on top of the n lines, so Block(kMailTitle, 9, "menu ") yields ten lines:
    // the title, then "menu 1" to "menu 9".
    std::vector<std::string> lines{title};
    for (int i = 1; i <= n; ++i) lines.push_back(stem + std::to_string(i));
    return lines;
  }
  // A session log from any number of line groups, as CP932 bytes.
  static std::string Bytes(std::initializer_list<std::vector<std::string>> groups) {
    std::string bytes;
    for (const auto& group : groups) {
      // Each line gets its CR LF, the last one included, so a log never ends in an unterminated
      // line. An empty string becomes an empty line.
      for (const std::string& line : group) bytes += testing::Sjis(line) + "\r\n";
    }
    return bytes;
  }
  // Write the session log for a whole run.
  void Log(std::initializer_list<std::vector<std::string>> groups) {
    WriteFile("van.log", Bytes(groups));
  }
  // Open a run on line groups for single operations.
  void OpenGroups(std::initializer_list<std::vector<std::string>> groups,
                  uint16_t flags = 0) {
    OpenBytes(Bytes(groups), flags);
  }
  // main.log as this run should leave it: header, the first step's empty
  // line, `lines`, and the footer.
  std::string MainLog(std::initializer_list<std::string_view> lines) {
    std::string out = MainStart();
    // The result is compared for exact equality, so an extra, missing or reordered line fails a
    // test just as a wrong one does.
    for (std::string_view line : lines) out += std::string(line) + "\n";
    return out + "\n";
  }
};

// ----- DispatchLine -----

TEST_F(DispatchTest, QuotedLinesNeverMoveTheSession) {
  for (const char* line :
       {"> ＯＬＴ＋（＊）  (OLT)", kMainTitle, "> 番号またはコマンド=J",
        " ご利用ありがとうございました", "＞＊＊＊　電子メール　＊＊＊  (MAIL)",
        "　ＯＬＴ（＊）"}) {
    // The log is opened anew for each candidate. "next line" is there to be read by mistake: if
    // dispatching consumed input, Current() would no longer be the candidate. The list also holds
    // the unquoted main title, which must leave the code at 0 and read nothing either.
    Open({"next line"});
    SetCurrent(line);
    run().DispatchLine();
    EXPECT_EQ(v().section_code, 0) << line;
    EXPECT_EQ(Current(), line);
    EXPECT_FALSE(v().end_of_input);
  }
}

TEST_F(DispatchTest, EmptyLineChangesNothing) {
  Open({"next line"});
  // Starting from 1 rather than 0 makes an accidental reset to the main area visible.
  v().section_code = 1;
  SetCurrent("");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 1);
}

TEST_F(DispatchTest, HotlineTitleIsTheMainMenu) {
  Open({"next line"});
  v().section_code = 1;
  SetCurrent(kHotline);
  run().DispatchLine();
  // Met from inside another section, the menu title gives its own code, kMainTitleMet, not plain
  // 0.
  EXPECT_EQ(v().section_code, kMainTitleMet);
}

TEST_F(DispatchTest, OltTitlesAndTheForumTheyWereEnteredFrom) {
  struct Row {
    // code and origin are the state before the dispatch; expected_origin is the state after it.
    // The resulting section is 2 in each row.
    int code, origin;
    const char* line;
    int expected_origin;
  };
  // A short title, without "(OLT)", records the section it was met in: from section 5 the origin
  // becomes 5. A title with "(OLT)" clears the origin to -1, even when 7 or 5 was stored. In
  // section 2 a short title must keep the stored 5, since recording the current section would
  // replace it with 2.
  const Row rows[] = {
      {0, -1, "ＯＬＴ＋（＊）  (OLT)", -1},
      {5, -1, "ＯＬＴ（＊）", 5},
      {5, -1, "ＯＬＴ（＊）　", 5},
      {5, -1, "ＯＬＴ＋（＊）", 5},
      {5, -1, "ＯＬＴ＋（＊）　", 5},
      {5, 7, "ＯＬＴ＋（＊）　  (OLT)", -1},
      {2, 5, "ＯＬＴ（＊）", 5},  // already in the OLT: the origin stays
      {2, 5, "ＯＬＴ＋（＊）  (OLT)", -1},
  };
  for (const Row& r : rows) {
    Open({"next line"});
    v().section_code = r.code;
    v().sig_olt_origin = r.origin;
    SetCurrent(r.line);
    run().DispatchLine();
    EXPECT_EQ(v().section_code, 2) << r.line;
    EXPECT_EQ(v().sig_olt_origin, r.expected_origin) << r.line << " from " << r.code;
  }
}

TEST_F(DispatchTest, MailAnswerMLandsOnTheTitleTwoLinesLater) {
  Open({"移動中です", kForum, "forum line"});
  // Registers the title for section 3 with a menu length of 4. The length plays no part here: the
  // dispatch stops on the title itself, and only the jump landing search passes over the menu.
  AddTitle(3, kForum, 4);
  v().section_code = 1;
  // The answer is followed by reading two lines: the first is the moving message, the second is
  // taken as the title. kForum is registered for section 3, so the code goes from 1 to 3.
  SetCurrent("番号またはコマンド=M");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 3);
  EXPECT_EQ(Current(), kForum);

  Open({"移動中です", kMainTitle, "menu"});
  v().section_code = 1;
  // The lower-case answer counts as well, and the main title as second line leads to section 0.
  SetCurrent("番号またはコマンド=m");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 0);

  Open({"移動中です", "no title here", "more"});
  v().section_code = 1;
  // The prompt is also recognised with <BM> in it. The second line is no title, so the section
  // stays 1, but both lines have been consumed by then and the second one is current.
  SetCurrent("番号またはコマンド<BM>=M");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 1);
  EXPECT_EQ(Current(), "no title here");
}

TEST_F(DispatchTest, AnswerMOutsideMailIsNotFollowed) {
  Open({"a", kForum});
  AddTitle(3, kForum, 4);
  // The log would offer a known title two lines on, but from section 0 the answer must not read at
  // all, so the prompt itself is still current afterwards.
  v().section_code = 0;
  SetCurrent("番号またはコマンド=M");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 0);
  EXPECT_EQ(Current(), "番号またはコマンド=M");
}

TEST_F(DispatchTest, MailTitleEntersMail) {
  // Mail can be entered from the main area, from a forum and from -1, the code a jump search
  // leaves when it finds no landing. The title stays current, so its menu has not been passed yet.
  for (int code : {0, 3, -1}) {
    Open({"next"});
    AddTitle(3, kForum, 4);
    v().section_code = code;
    SetCurrent(kMailTitle);
    run().DispatchLine();
    EXPECT_EQ(v().section_code, 1) << code;
    EXPECT_EQ(Current(), kMailTitle);
  }
}

TEST_F(DispatchTest, JumpToMailTitlePassesChatterTitleAndMenu) {
  OpenGroups({{"chatter", "電子メール　に移ります。"}, Block(kMailTitle, 9, "menu "),
              {"tenth", "eleventh"}});
  // Following the jump reads past the chatter and the move notice, then the title and nine menu
  // lines. Landing on "tenth" pins that length: one line fewer would stop on "menu 9", one more on
  // "eleventh".
  SetCurrent("番号またはコマンド=J MAIL");
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 1);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, SigListIsPassedOverInTheMainArea) {
  Open({"　１．ＰＣ文化 (PCCUL)", "　２．音楽 (MUSIC)", "番号またはコマンド=M", "after"});
  SetCurrent("ＳＩＧ  (SIG)");
  run().DispatchLine();
  // The list ends on the prompt, which stays current. Its answer M is not followed, as the section
  // is still 0.
  EXPECT_EQ(Current(), "番号またはコマンド=M");
  EXPECT_EQ(v().section_code, 0);

  // It ends on a known title too, which is then dispatched.
  Open({"　１．ＰＣ文化 (PCCUL)", kMailTitle, "after"});
  SetCurrent("ＳＩＧ  (SIG)");
  run().DispatchLine();
  EXPECT_EQ(Current(), kMailTitle);
  EXPECT_EQ(v().section_code, 1);

  // Outside the main area the line is ordinary.
  Open({"　１．ＰＣ文化 (PCCUL)", "番号またはコマンド=M"});
  v().section_code = 3;
  AddTitle(3, kForum, 4);
  SetCurrent("ＳＩＧ  (SIG)");
  run().DispatchLine();
  EXPECT_EQ(Current(), "ＳＩＧ  (SIG)");
  EXPECT_EQ(v().section_code, 3);
}

TEST_F(DispatchTest, SessionEndEndsTheSection) {
  Open({"1", "2", "3", "4", "fifth", "sixth"});
  v().section_code = 3;
  // The four lines after the closing message are dropped and the fifth becomes current. Sequential
  // mode is off, so end_of_input is set although "sixth" is still unread.
  SetCurrent(kThanks);
  run().DispatchLine();
  EXPECT_EQ(v().section_code, 0);
  EXPECT_TRUE(v().section_done);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Current(), "fifth");
}

// ----- AdvanceAndDispatch and SkipLines -----

TEST_F(DispatchTest, MoveNoticeAndQuotedJumpAreReadPast) {
  for (const char* line : {"電子メール　に移ります。", "> 番号またはコマンド=J",
                           "＞番号またはコマンド=j"}) {
    Open({"next line", "more"});
    SetCurrent(line);
    // The argument is the section of the calling editor. These lines look like jumps but must be
    // replaced by the next line; if they were held as current, each further call would meet them
    // again.
    run().AdvanceAndDispatch(0);
    EXPECT_EQ(Current(), "next line") << line;
    EXPECT_EQ(v().section_code, 0);
    EXPECT_FALSE(v().section_done);
  }
}

TEST_F(DispatchTest, JumpCommandStaysCurrentAndIsFollowed) {
  OpenGroups({{"chatter"}, Block(kMailTitle, 9, "menu "), {"tenth"}});
  SetCurrent("番号またはコマンド=J");
  // An unquoted jump command is the exception to reading on: it is kept as the current line,
  // dispatched and followed. The landing is in section 1 while the caller passed 0, so the section
  // is done.
  run().AdvanceAndDispatch(0);
  EXPECT_EQ(v().section_code, 1);
  EXPECT_TRUE(v().section_done);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, SectionDoneFollowsTheCode) {
  Open({"plain", "plain 2"});
  SetCurrent("x");
  // The section code is 0 throughout. Passing 0 matches it and the section goes on; passing 1
  // differs and ends it. A line is read in both cases, hence "plain 2" after the second call.
  run().AdvanceAndDispatch(0);
  EXPECT_FALSE(v().section_done);
  run().AdvanceAndDispatch(1);
  EXPECT_TRUE(v().section_done);
  EXPECT_EQ(Current(), "plain 2");
}

TEST_F(DispatchTest, AdvanceAtEndOfInputOnlyEndsTheSection) {
  Open({"unread"});
  // "unread" is still available, so an unchanged current line proves that nothing is read once the
  // flag is set. The caller's section matches the code, so section_done can only come from the end
  // of input.
  v().end_of_input = true;
  SetCurrent("last");
  run().AdvanceAndDispatch(0);
  EXPECT_TRUE(v().section_done);
  EXPECT_EQ(Current(), "last");
}

TEST_F(DispatchTest, SkipEndingOnAJumpCommandDispatchesIt) {
  OpenGroups({{"b", "c", "番号またはコマンド=J"}, Block(kMailTitle, 9, "menu "), {"tenth"}});
  SetCurrent("a");
  v().skip_count = 3;
  // Three reads from "a" give "b", "c" and the jump command. SkipLines leaves the command current
  // and unfollowed; the next AdvanceAndDispatch keeps it instead of reading over it, and makes the
  // jump.
  run().SkipLines();
  EXPECT_EQ(v().skip_count, 0);
  EXPECT_EQ(Current(), "番号またはコマンド=J");
  run().AdvanceAndDispatch(0);
  EXPECT_EQ(v().section_code, 1);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, SkipEndingOnAQuotedJumpReadsOn) {
  Open({"b", "c", "> 番号またはコマンド=J", "d"});
  SetCurrent("a");
  v().skip_count = 3;
  run().SkipLines();
  EXPECT_EQ(Current(), "> 番号またはコマンド=J");
  // The quoted form gets no such hold, so the same call reads on to "d".
  run().AdvanceAndDispatch(0);
  EXPECT_EQ(Current(), "d");
  EXPECT_EQ(v().section_code, 0);
}

TEST_F(DispatchTest, SkipLinesNeverSkipsAJumpCommandOrANegativeCount) {
  Open({"b", "c"});
  SetCurrent("番号またはコマンド=J");
  // A jump command that is already current takes precedence over a pending skip. The count is
  // cleared all the same, otherwise the two skips would be taken later from the landing.
  v().skip_count = 2;
  run().SkipLines();
  EXPECT_EQ(Current(), "番号またはコマンド=J");
  EXPECT_EQ(v().skip_count, 0);

  SetCurrent("a");
  // A negative count reads nothing and is reset to 0.
  v().skip_count = -1;
  run().SkipLines();
  EXPECT_EQ(Current(), "a");
  EXPECT_EQ(v().skip_count, 0);
}

// ----- FindJumpLanding -----

TEST_F(DispatchTest, JumpLandingOnMailScreens) {
  struct Case {
    std::vector<std::string> log;
    const char* current;
  };
  // The received and sent mail lists land on the prompt that closes them, with or without <BM>.
  // The other screens have a fixed length after their heading: four lines for the address entry,
  // six for ATESAKI and five for HUZAI. Each log runs past its landing, so overshooting shows up
  // as a different line.
  const Case cases[] = {
      {{"到着メール　総数：２", "   1 95/10/01 題", "   2 95/10/02 題",
        "番号またはコマンド=1", "x"},
       "番号またはコマンド=1"},
      {{"宛先コードを入力して下さい。", "r1", "r2", "r3", "r4", "r5"}, "r4"},
      {{"送信済メール　総数：１", "   1 95/10/01 題", "番号またはコマンド<BM>=",
        "x"},
       "番号またはコマンド<BM>="},
      {{"＊　宛先グループ　メンテナンスメニュー　＊  (ATESAKI)", "a1", "a2", "a3",
        "a4", "a5", "a6", "a7"},
       "a6"},
      {{"＊　不在者通知メニュー　＊  (HUZAI)", "h1", "h2", "h3", "h4", "h5", "h6"},
       "h5"},
  };
  for (const Case& c : cases) {
    OpenGroups({{"chatter"}, c.log});
      SetCurrent("番号またはコマンド=J MAIL");
    // Steps off the command onto "chatter", because the landing search starts from the line that
    // follows the jump.
    run().ReadLines(1);
    run().FindJumpLanding();
    EXPECT_EQ(v().section_code, 1) << c.log[0];
    EXPECT_EQ(Current(), c.current) << c.log[0];
  }
}

TEST_F(DispatchTest, JumpLandingPassesOverTheMainMenu) {
  // The main title is the line the search starts on. It is passed with its sixteen menu lines, and
  // the mail title after it decides the landing.
  OpenGroups({Block(kMainTitle, 16, "　メニュー "), Block(kMailTitle, 9, "menu "),
       {"tenth"}});
  SetCurrent("番号またはコマンド=J");
  run().ReadLines(1);
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 1);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, JumpLandingPassesShortOltTitleAndTakesTheOlt) {
  OpenGroups({{"ＯＬＴ（＊）", "x"}, Block(kOltTitle, 9, "olt menu "), {"tenth"}});
  // A stale origin is set beforehand to show that landing on the full OLT title clears it. The
  // short title in front neither ends the search nor stores an origin.
  v().sig_olt_origin = 4;
  SetCurrent("番号またはコマンド=J");
  run().ReadLines(1);
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 2);
  EXPECT_EQ(v().sig_olt_origin, -1);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, JumpLandingPassesUnknownTitlesToAKnownOne) {
  Open({"ＤＢ  (DB)", "db 1", "db 2", kForum, "f1", "f2", "f3", "f4", "f5"});
  // With a menu length of 4 the search reads four lines beyond the title and stops on "f4".
  AddTitle(3, kForum, 4);
  SetCurrent("chatter");
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 3);
  EXPECT_EQ(Current(), "f4");
}

TEST_F(DispatchTest, JumpLandingCanEndInTheMainMenu) {
  // Here the main title comes after an unknown one and is the landing itself: its sixteen menu
  // lines are passed and the code is 0.
  OpenGroups({{"ＤＢ  (DB)", "db 1"}, Block(kMainTitle, 16, "　メニュー "), {"first"}});
  SetCurrent("chatter");
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 0);
  EXPECT_EQ(Current(), "first");
}

TEST_F(DispatchTest, JumpLandingTakesATitleThatIsAlreadyCurrent) {
  OpenGroups({Block("", 9, "menu "), {"tenth"}});
  run().ReadLines(1);  // the empty first line of the block
  // The title replaces the empty line in memory only, so the next read gives "menu 1", as if the
  // title had stood in the log at that place.
  SetCurrent(kMailTitle);
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 1);
  EXPECT_EQ(Current(), "tenth");
}

TEST_F(DispatchTest, JumpLandingOnATitleWithoutMenu) {
  Open({kForum, "next"});
  // A menu length of 0 means there is nothing to pass, so the title itself stays current.
  AddTitle(3, kForum, 0);
  SetCurrent("chatter");
  run().FindJumpLanding();
  EXPECT_EQ(v().section_code, 3);
  EXPECT_EQ(Current(), kForum);
}

TEST_F(DispatchTest, JumpLandingEndsWithTheInput) {
  Open({"a", "b"});
  SetCurrent("chatter");
  run().FindJumpLanding();
  EXPECT_TRUE(v().end_of_input);
  // Without a landing the code is -1, which is no section's code, and the lines searched are not
  // written anywhere.
  EXPECT_EQ(v().section_code, -1);
  EXPECT_EQ(Written(), "");
}

// ----- EndSession -----

TEST_F(DispatchTest, EndSessionWithoutSequentialModeEndsThePass) {
  Open({"1", "2", "3", "4", "5", "6"});
  v().section_code = 3;
  v().sig_olt_origin = 3;
  SetCurrent(kThanks);
  // Five lines are read: "1" to "4" are dropped and "5" is current. The forum code and OLT origin
  // are cleared, so neither outlives the session.
  run().EndSession();
  EXPECT_EQ(v().section_code, 0);
  EXPECT_EQ(v().sig_olt_origin, -1);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Current(), "5");
}

TEST_F(DispatchTest, EndSessionInSequentialModeGoesOn) {
  Open({"1", "2", "3", "4", "5", "6"}, kSequentialMode);
  SetCurrent(kThanks);
  run().EndSession();
  // The same five lines are read, but the input stays open and "5" is the first line to be handled
  // afterwards.
  EXPECT_FALSE(v().end_of_input);
  EXPECT_EQ(Current(), "5");
}

TEST_F(DispatchTest, EndSessionNearTheEndOfInputEndsTheRunInEitherMode) {
  Open({"1", "2"}, kSequentialMode);
  SetCurrent(kThanks);
  run().EndSession();
  // Only two of the five lines exist. Reading stops at the last one, and the end of input holds
  // even in sequential mode.
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Current(), "2");
}

// ----- whole runs: the main-menu area -----

TEST_F(DispatchTest, MainMenuTitleAndSixteenLinesAreDropped) {
  // Seventeen lines vanish, the title and its sixteen menu lines. The two lines behind them check
  // that the count is not too long.
  Log({{kFiller}, Block(kMainTitle, 16, "　メニュー "),
       {"the seventeenth line after the title", "and one more"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "the seventeenth line after the title",
                     "and one more"}));
}

TEST_F(DispatchTest, HotlineMenuIsPassedOverLikeTheMainMenu) {
  Log({{kFiller}, Block(kHotline, 16, "　メニュー "), {"after the menu"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller, "after the menu"}));
}

TEST_F(DispatchTest, ProfileAndNoticeQuestionsDropTheirAnswerLine) {
  // A question that ends in an answer is dropped together with the line after it, whatever the
  // answer is and in half-width or full-width form. The last question has no "=" and is therefore
  // kept, as is the line that follows it.
  Log({{kFiller, "*ﾌﾟﾛﾌｧｲﾙ ｦ ｼｭｳｾｲ ｼﾏｽｶ=N", "dropped 1", "kept 1",
        "＊プロファイルを修正しますか=Y", "dropped 2", "kept 2",
        "お知らせを表示しますか=N", "dropped 3", "kept 3",
        "*ﾌﾟﾛﾌｧｲﾙ ｦ ｼｭｳｾｲ ｼﾏｽｶ", "kept 4"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "kept 1", "kept 2", "kept 3",
                     "*ﾌﾟﾛﾌｧｲﾙ ｦ ｼｭｳｾｲ ｼﾏｽｶ", "kept 4"}));
}

TEST_F(DispatchTest, UnknownServiceIsPassedOverUpToTheMainMenu) {
  Log({{kFiller, "ＤＢ  (DB)", "db line 1", "db line 2"},
       Block(kMainTitle, 16, "　メニュー "),
       {"after the menu"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller, "after the menu"}));
}

TEST_F(DispatchTest, UnknownServiceIsPassedOverUpToTheSessionEnd) {
  // The closing message ends the passing over of the unknown service. This first run stops there,
  // so not even the fifth line after it is written.
  Log({{kFiller, "ＤＢ  (DB)", "db line", kThanks, "1", "2", "3", "4",
        "fifth line after the end", "sixth"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller}));

  Log({{kFiller, "ＤＢ  (DB)", "db line", kThanks, "1", "2", "3", "4",
        "fifth line after the end", "sixth"}});
  // Removed so that the comparison below sees only what the sequential run writes.
  std::remove(Path("main.log").c_str());
  RunInputs in;
  in.flags = kSequentialMode;
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "fifth line after the end", "sixth"}));
}

TEST_F(DispatchTest, NothingAfterTheSessionEndIsWrittenWithoutSequentialMode) {
  std::vector<std::string> after;
  for (int i = 0; i < 100; ++i) after.push_back("after the end " + std::to_string(i));
  // A mail title after the end would open mail.log if it were still dispatched, so the absence of
  // that file shows that the run really stopped. today.log is checked separately because it is
  // another output that could receive the text.
  after.push_back(kMailTitle);
  for (int i = 0; i < 12; ++i) after.push_back("mail text " + std::to_string(i));
  Log({{kFiller, kThanks}, after});
  RunInputs in;
  in.today_log = Path("today.log");
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller}));
  EXPECT_FALSE(Exists("mail.log"));
  EXPECT_EQ(CountOf(ReadUtf8("today.log"), "after the end"), 0);
  EXPECT_EQ(CountOf(ReadUtf8("today.log"), "mail text"), 0);
}

TEST_F(DispatchTest, SequentialModeGoesOnWithTheNextSession) {
  // The usage time line is the first of the four lines dropped after the closing message. The
  // logout line further down ends a session in the same way: its four "x" lines go and the fifth
  // is written.
  Log({{kFiller, "first session", kThanks, "　ご利用時間は、 １２分34秒です",
        "dropped 2", "dropped 3", "dropped 4", "the fifth line is handled",
        "second session"},
       Block(kMainTitle, 16, "　メニュー "),
       {"second session after its menu",
        "LOG OUT   DATE 95/10/06      TIME 07:05:59", "x", "x", "x", "x",
        "the fifth line after the logout", "last"}});
  RunInputs in;
  in.flags = kSequentialMode;
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "first session", "the fifth line is handled",
                     "second session", "second session after its menu",
                     "the fifth line after the logout", "last"}));
}

TEST_F(DispatchTest, LogoutLineEndsTheSessionAndItsNearMissDoesNot) {
  // The near miss has a blank where the first digit of the seconds belongs, "07:05: 9", so it is
  // ordinary text and is written. The well-formed line ends the session and is not written itself.
  Log({{kFiller, "LOG OUT   DATE 95/10/06      TIME 07:05: 9", "still here",
        "LOG OUT   DATE 95/10/06      TIME 07:05:59", "gone"}});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "LOG OUT   DATE 95/10/06      TIME 07:05: 9",
                     "still here"}));
}

TEST_F(DispatchTest, SessionEndThirdLastEndsTheRunInEitherMode) {
  for (uint16_t flags : {uint16_t{0}, uint16_t{kSequentialMode}}) {
    // Two lines remain where four would be dropped, so nothing is left to resume on and both modes
    // must give the same main.log.
    Log({{kFiller, kThanks, "next to last", "last"}});
    std::remove(Path("main.log").c_str());
    RunInputs in;
    in.flags = flags;
    ASSERT_TRUE(Convert(in).completed);
    EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller})) << flags;
  }
}

// ----- no line is processed forever -----

// ----- no line is processed forever -----

// A quoted jump command and a move notice that no jump precedes, met in each
// editor: each is read past like an ordinary line, so the run ends and no
// output file holds either line more than once.
class EndlessLineTest : public DispatchTest {
 protected:
  void ExpectEachLineAtMostOnce() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
      const std::string name = entry.path().filename().string();
      // van.log is the input and naturally holds the tricky lines, so these two names are left out
      // of the count.
      if (name == "van.log" || name == "van.old") continue;
      const std::string text = ReadUtf8(name);
      for (const char* line : kTrickyLines) {
        // At most once, not exactly once, because an editor may also drop such a line. The three
        // strings do not contain one another, so their counts cannot mix.
        EXPECT_LE(CountOf(text, line), 1) << name << ": " << line;
      }
    }
  }
  // The lines that would be held forever without care.
  static constexpr const char* kTrickyLines[] = {
      "> 番号またはコマンド=J",
      "＞番号またはコマンド=j MAIL",
      "電子メール　に移ります。",
  };
  // The tricky lines with ordinary text around them.
  static std::vector<std::string> Tricky(const std::string& where) {
    return {where + " before", kTrickyLines[0], where + " between 1",
            kTrickyLines[1], where + " between 2", kTrickyLines[2],
            where + " after"};
  }
  testing::RunResult RunIt() {
    RunInputs in;
    // Asking for today.log puts it among the files that ExpectEachLineAtMostOnce goes through.
    in.today_log = Path("today.log");
    return ConvertBounded(in);
  }
};

TEST_F(EndlessLineTest, MainArea) {
  Log({{kFiller}, Tricky("main"), {kFiller}});
  testing::RunResult r = RunIt();
  ASSERT_TRUE(r.completed);
  ExpectEachLineAtMostOnce();
  // In the main area they are ordinary lines and are written.
  EXPECT_EQ(ReadUtf8("main.log"),
            MainLog({kFiller, "main before", kTrickyLines[0], "main between 1",
                     kTrickyLines[1], "main between 2", kTrickyLines[2],
                     "main after", kFiller}));
}

TEST_F(EndlessLineTest, MoveNoticeEndingASkipIsReadPast) {
  // "コマンド=" drops its line and the next; the notice is that next line.
  Log({{kFiller, "コマンド=R", kTrickyLines[2], "kept"}});
  ASSERT_TRUE(RunIt().completed);
  EXPECT_EQ(ReadUtf8("main.log"), MainLog({kFiller, "kept"}));
}

// The menus below end in their prompt, as the host shows them, so that the
// menu lengths the SIG scan measures pass over exactly the menu.
TEST_F(EndlessLineTest, Mail) {
  // The eight menu lines and the prompt make the nine lines that follow the mail title; further
  // down, fifteen lines and a prompt make the sixteen of the main menu.
  Log({{kFiller}, Block(kMailTitle, 8, "mail menu "),
       {"番号またはコマンド=1", "dropped with the prompt"}, Tricky("mail"),
       {"番号またはコマンド=E", "dropped with the prompt"},
       Block(kMainTitle, 15, "menu "), {"番号またはコマンド=", kFiller}});
  ASSERT_TRUE(RunIt().completed);
  ExpectEachLineAtMostOnce();
  // The mail editor saw the lines around them.
  EXPECT_EQ(CountOf(ReadUtf8("mail.log"), "mail before"), 1);
  // An empty mail.log would pass the at-most-once check too. Finding the text from both sides of
  // the tricky lines shows that the editor received them and got beyond them.
  EXPECT_EQ(CountOf(ReadUtf8("mail.log"), "mail after"), 1);
}

TEST_F(EndlessLineTest, Olt) {
  // The tricky lines occur twice in this log, once in the OLT and once after the plaza heading,
  // yet no single output file may hold one of them twice.
  Log({{kFiller}, Block(kOltTitle, 8, "olt menu "),
       {"番号またはコマンド=1", "dropped with the prompt"}, Tricky("olt"),
       {"ＯＬＴ広場", "plaza line"}, Tricky("plaza"),
       {"番号またはコマンド=E", "dropped with the prompt"},
       Block(kMainTitle, 15, "menu "), {"番号またはコマンド=", kFiller}});
  ASSERT_TRUE(RunIt().completed);
  ExpectEachLineAtMostOnce();
}

TEST_F(EndlessLineTest, Forum) {
  // No title is registered by hand here, unlike in the single-operation tests; the forum is known
  // only from this log.
  Log({{kFiller, kForum, "", "　１．掲示板", "　２．ライブラリィ", "",
        "番号またはコマンド=1", "dropped with the prompt"},
       Tricky("forum"),
       {"番号またはコマンド=S", "dropped with the prompt"},
       Block(kMainTitle, 15, "menu "), {"番号またはコマンド=", kFiller}});
  ASSERT_TRUE(RunIt().completed);
  ExpectEachLineAtMostOnce();
}

// ----- every loop that reads to a landmark also ends at the end -----

TEST_F(DispatchTest, LandmarkLessTailsEndTheRun) {
  // Three lines are fewer than the main menu's sixteen or the four dropped after a session end,
  // and none is a prompt or a title. Each case therefore runs out of input while still looking for
  // its landmark.
  const std::vector<std::string> tail = {"tail line one", "tail line two",
                                         "tail line three"};
  struct Case {
    const char* what;
    std::vector<std::string> start;
  };
  const Case cases[] = {
      {"forum list", {"ＳＩＧ  (SIG)"}},
      {"unknown service", {"ＤＢ  (DB)"}},
      {"help text", {"番号またはコマンド=H"}},
      {"conference rooms", {"電子会議室", "header", "　１．会議室の利用方法　２．会議室の案内"}},
      {"conference rooms after the prompt",
       {"電子会議室", "header", "　１．会議室の利用方法　２．会議室の案内",
        "番号またはコマンド=5"}},
      {"conference", {"会議　ＰＣの未来", "header", "　１．議題・主旨・注意事項　２．参加者名簿"}},
      {"message entry",
       {"先頭１行にタイトルを入力し，その後２００行以内でメッセージを入力して下さい。"}},
      {"jump without landing", {"番号またはコマンド=J"}},
      {"jump to a mail list", {"番号またはコマンド=J", "到着メール　総数：３"}},
      {"jump to an unknown title", {"番号またはコマンド=J", "ＤＢ  (DB)"}},
      {"main menu", {kMainTitle}},
      {"jump to the mail menu", {"番号またはコマンド=J", kMailTitle}},
      {"session end", {kThanks}},
  };
  for (const Case& c : cases) {
    std::remove(Path("main.log").c_str());
    Log({{kFiller}, c.start, tail});
    RunInputs in;
    in.flags = kSequentialMode;  // the session end must not hide the tail
    testing::RunResult r = ConvertBounded(in);
    ASSERT_TRUE(r.completed) << c.what;
    // The tail is consumed by the unfinished search, so none of it may reach main.log.
    EXPECT_EQ(CountOf(ReadUtf8("main.log"), "tail line"), 0) << c.what;
  }
}

}  // namespace
}  // namespace orikan
