// The command-prompt handling: the prompt, notice, log-off and more-prompt
// tables row by row, page marks, help requests, the conference-room screens,
// typed-in messages and the session end.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/run.h"
#include "engine/texts_prompts.h"
#include "tests/run_harness.h"

namespace orikan {
namespace {

using testing::Sjis;

// Drives HandleCommandPrompts directly: SetCurrent places the line to judge and Open supplies the
// lines read after it. A test then looks at SkipCount, at the line left current and at the text
// written, which together tell a screen passed over from one copied out. The table tests need only
// a filler line, as their rows are judged on the current line alone.
class CommandPromptsTest : public testing::RunHarness {
 protected:
  // SkipCount after one call on `line` with SkipCount `before` on entry.
  int64_t SkipFor(std::string_view utf8, int64_t before = 0) {
    SetCurrent(utf8);
    // Set on each call, because a line no table lists keeps the value it finds; a count left by
    // the row before would otherwise pass for this row's result.
    v().skip_count = before;
    run().HandleCommandPrompts(run().main_file);
    return v().skip_count;
  }
};

// Rows run from SkipCount 0, so an expected 0 means that nothing changed the count.
struct SkipRow {
  const char* line;  // UTF-8
  int64_t expected;
};

// Sizes count two bytes for a full-width character and one for a half-width one. The tables
// compare by byte position, so a changed space or colon width shifts a match.
TEST(CommandPromptTextsTest, ByteLengths) {
  // Spot checks beyond the generator's own length check of every text.
  EXPECT_EQ(text::kListHeaderDated.size(), 34u);
  // Odd because the colon is half-width: 14 full-width characters make 28 bytes, plus 1.
  EXPECT_EQ(text::kListHeaderSheets.size(), 29u);
  // Three leading spaces and the eight bytes of GOOD-BYE; the log-off table's near miss has only
  // two spaces.
  EXPECT_EQ(text::kGoodBye.size(), 11u);
  EXPECT_EQ(text::kEnterMessage200.size(), 76u);
  EXPECT_EQ(text::kEnterMessage100.size(), 76u);
  EXPECT_EQ(text::kIpMenuTitle.size(), 32u);
}

// Most rows match on how the line begins, so anything may follow the text. TL is compared as a
// whole line and in two spellings only: "TL" and "tl" give 3, while "Tl" or a trailing space falls
// back to the 1 of the general "コマンド=" row.
TEST_F(CommandPromptsTest, PromptAnswerTable) {
  Open({"filler"});
  const SkipRow rows[] = {
      {"番号またはコマンド=5", 1},
      {"番号またはコマンド", 1},
      {"コマンド=R 12", 1},
      {"コマンド=TL", 3},  // begins with "コマンド=" first, then the whole-line row
      {"コマンド=tl", 3},
      {"コマンド=TL ", 1},
      {"コマンド=Tl", 1},
      {"メッセージは削除されました", 1},
      {"続けて表示しますか=Y", 1},
      {"日付またはコマンド=95/10/01", 1},
      {"よろしいですか=Y", 1},
      {"検索文字またはコマンド=ＰＣ　文化", 1},
      {"プログラム名またはコマンド=ABC.LZH", 1},
      {"番号　登録日付　タイトル　総数：　１２", 1},
      {"番号　枚数　タイトル　　総数:3", 1},
      {"番号　登録日付　加入者ＩＤ　タイトル　総数：　５", 1},
      {"ファイル番号またはコマンド=2", 1},
      {"プロトコル=X", 1},
      // Near misses: shorter than the text, or the text later in the line.
      {"番号またはコマン", 0},
      {"コマンド", 0},
      {" コマンド=5", 0},
      {"番号　登録日付　タイトル　総数：", 0},
      {"番号　枚数　タイトル　総数:3", 0},
      {"プロトコル", 0},
  };
  for (const SkipRow& r : rows) EXPECT_EQ(SkipFor(r.line), r.expected) << r.line;
}

// Whole-line rows and prefix rows are mixed here, and the near misses pin down which is which: one
// added space or "。" turns a whole-line match into 0, while the "リターンを押して" rows accept a tail.
TEST_F(CommandPromptsTest, NoticeTable) {
  Open({"filler"});
  const SkipRow rows[] = {
      {"新しい文書はありません。", 1},
      {"新しいメッセージは、ありません。", 1},
      {"該当データは、ありません。", 1},
      {"削除されました。", 1},
      {"　１．前回の続きから読む", 4},
      {"書き込みました。", 1},
      {"コマンドが、間違っています。訂正して下さい。", 1},
      {"コマンドが間違っています　訂正してください。", 1},
      {"コマンドが間違っています。訂正して下さい。", 1},
      {"ファイル名が間違っています。訂正してください。", 1},
      {"登録されていません。訂正してください。", 1},
      {"登録されていません　訂正してください。", 1},
      {"検索日付を入力して下さい。", 1},
      {"検索文字を入力して下さい。", 1},
      {"検索ＩＤを入力して下さい。", 1},
      {"＊＊＊　　検　索　中　　＊＊＊", 1},
      {"＊＊＊　　設定値表示　　＊＊＊", 1},
      {"番号またはコマンドが間違っています。訂正してください。", 1},
      {"　１．このコーナーの案内　２．プログラム一覧（＊）", 1},
      {"　　　プログラム名　登録者ＩＤ　登録日　　サイズ", 1},
      {"選択されたサービスのデータは、現在登録されていません。", 1},
      {"　１．ＰＤＳコーナー利用のご案内　２．プログラム一覧（＊）", 3},
      {"ファイル転送プログラムを起動して下さい。", 1},
      {"リターンを押して下さい。", 1},
      {"リターンを押して下さい。(RET)", 1},  // a prefix row
      {"リターンを押してください。", 1},
      {"リターンを押してください。続き", 1},
      {"メッセージは受け付けられませんでした。", 1},
      {"ドキュメントファイルが登録されていません。", 1},
      {"宛先コードまたはコマンドが間違っています。訂正して下さい。", 1},
      {"メッセージは登録できません。", 1},
      // Near misses: whole-line rows with anything added.
      {"新しい文書はありません。 ", 0},
      {"削除されました。。", 0},
      {"１．前回の続きから読む", 0},
      {"書き込みました", 0},
  };
  for (const SkipRow& r : rows) EXPECT_EQ(SkipFor(r.line), r.expected) << r.line;
}

// Unlike the other tables, this one also runs when the count is already 1 or more, and a match
// replaces it: 5 becomes 1 for the GOOD-BYE row. A line that does not match leaves the count
// alone, as the last row's 4 shows.
TEST_F(CommandPromptsTest, LogoffTableAlwaysRunsAndOverrides) {
  Open({"filler"});
  struct Row {
    const char* line;
    int64_t before;
    int64_t expected;
  };
  // The opening text fills bytes 1-16 (8 full-width characters). Five bytes of minutes put "分" at
  // 22-23, and two bytes of seconds put "秒です" at 26. " １２" is 1+4 and "  123" is 2+3 bytes, so
  // both fit; "  1234" is 6 and does not.
  const Row rows[] = {
      // Minutes in bytes 17-21 and seconds in 24-25, not examined.
      {"　ご利用時間は、 １２分34秒です", 0, 1},
      {"　ご利用時間は、  123分 5秒です。", 0, 1},
      {"　ご利用時間は、xxxxx分yy秒です", 3, 1},
      {"　サービス時間　　：毎日午前６時から翌日午前２時まで", 0, 1},
      {"　定期メンテナンス：毎月第３月曜日午前１時から正午まで", 0, 3},
      {"回線を切って下さい。", 3, 1},
      {"回線を切って下さい。", 0, 1},
      {"   GOOD-BYE", 5, 1},
      // Near misses.
      {"　ご利用時間は、  1234分 5秒です", 0, 0},  // "分" a byte further on
      {"　ご利用時間は、　１２分３４秒です。", 0, 0},  // "分" at byte 23
      {"　ご利用時間は、 １２分34秒", 0, 0},    // ends before "秒です"
      {"　ご利用時間は、 １２分", 0, 0},
      {"　ご利用時間は、", 0, 0},
      {"  GOOD-BYE", 0, 0},
      {"回線を切って下さい。 ", 4, 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SkipFor(r.line, r.before), r.expected) << r.line;
  }
}

// Both command prompts share one length limit. The group prompt is 14 full-width characters and
// "=", 29 bytes, so it needs an answer to get past the limit; the document prompt is already past
// it when bare.
TEST_F(CommandPromptsTest, MorePromptTable) {
  Open({"filler"});
  const SkipRow rows[] = {
      {"　　　　　ＩＰ登録メニュー  (IP)", 6},
      {"グループコードまたはコマンド=A", 1},
      {"ドキュメントコードまたはコマンド=5", 1},
      {"ドキュメントコードまたはコマンド=", 1},  // 33 bytes is more than 29
      // Near misses.
      {"グループコードまたはコマンド=", 0},  // exactly 29 bytes
      {"　　　　ＩＰ登録メニュー  (IP)", 0},
  };
  for (const SkipRow& r : rows) EXPECT_EQ(SkipFor(r.line), r.expected) << r.line;
}

TEST_F(CommandPromptsTest, TablesRunOnlyBelowOne) {
  Open({"filler"});
  // A caller's value of 1 or more keeps the prompt, notice and more-prompt
  // tables and the page marks from running.
  EXPECT_EQ(SkipFor("コマンド=TL", 2), 2);
  // The same line gives 4 in NoticeTable, where the count starts at 0.
  EXPECT_EQ(SkipFor("　１．前回の続きから読む", 1), 1);
  EXPECT_EQ(SkipFor("　　　　　ＩＰ登録メニュー  (IP)", 2), 2);
  EXPECT_EQ(SkipFor("  3/  3", 1), 1);
  // A negative value lets them run.
  EXPECT_EQ(SkipFor("コマンド=TL", -1), 3);
  // Unlisted lines keep the caller's value.
  EXPECT_EQ(SkipFor("ふつうの行です", -1), -1);
  EXPECT_EQ(SkipFor("ふつうの行です", 0), 0);
}

// A mark is exactly 7 bytes: two numbers right-aligned with spaces in 3 bytes each, and "/"
// between them. A last page from 1 to 8 gives -1. An earlier page gives 1 when the total is at
// most 20, so " 19/ 20" counts and "  5/ 21" does not. Page 0, a page beyond the total and
// zero-padded numbers change nothing.
TEST_F(CommandPromptsTest, PageMarks) {
  Open({"filler"});
  const SkipRow rows[] = {
      {"  3/  3", -1},
      {"  1/  1", -1},
      {"  8/  8", -1},
      {"  9/  9", 0},   // a final page from 9 on is written
      {" 20/ 20", 0},
      {"  2/ 15", 1},
      {" 19/ 20", 1},
      {"  1/  2", 1},
      {"  5/ 21", 0},
      {"  3/  2", 0},
      {"  0/  5", 0},
      {"  2/ 15 ", 0},  // 8 bytes
      {" 2/ 15", 0},    // 6 bytes
      {"002/015", 0},
      {" 02/ 15", 0},
      {"2  / 15", 0},
      {"  2- 15", 0},
  };
  for (const SkipRow& r : rows) EXPECT_EQ(SkipFor(r.line), r.expected) << r.line;
}

// The second request, "=h", is met while the first one's help text is being passed, and starts
// another pass instead of ending it. The "<BM>" prompt then ends the reading.
TEST_F(CommandPromptsTest, HelpRequestsPassTheirTextsAgainAndAgain) {
  std::initializer_list<std::string_view> log = {
      "　番号：サービスの番号を入力します。",
      "　Ｊ　：ジャンプします。",
      "番号またはコマンド=h",
      "　ヘルプの二度目です。",
      "番号またはコマンド<BM>=5",
      "after",
  };
  Open(log);
  SetCurrent("番号またはコマンド=H");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "番号またはコマンド<BM>=5");
  // The prompt table still sees the line the help pass stopped on. Its text has no "=", so
  // "<BM>=5" after it matches as well.
  EXPECT_EQ(v().skip_count, 1);
  EXPECT_FALSE(v().end_of_input);
  EXPECT_EQ(Written(), "");
}

// These requests come from other prompts, yet their help text ends at the number prompt. The input
// is opened afresh for each, since the pass before has used up its lines.
TEST_F(CommandPromptsTest, OtherHelpRequests) {
  for (const char* request :
       {"ＩＤまたはコマンド=H", "ＩＤまたはコマンド=h",
        "プログラム名またはコマンド=H", "プログラム名またはコマンド=h"}) {
    Open({"help text", "番号またはコマンド=3", "after"});
    SetCurrent(request);
    run().HandleCommandPrompts(run().main_file);
    EXPECT_EQ(Current(), "番号またはコマンド=3") << request;
  }
}

TEST_F(CommandPromptsTest, HelpTextWithoutPromptEndsAtEndOfInput) {
  Open({"help 1", "help 2", "help 3"});
  SetCurrent("番号またはコマンド=H");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");
}

// The third line of the screen decides: it carries the menu items, so all lines up to the prompt
// are dropped. The answer 5 then leads to a second stretch of reading, which ends at the prompt
// answered with 2.
TEST_F(CommandPromptsTest, ConferenceRoomMenuIsPassedOver) {
  Open({
      "　　　　電子会議室のご案内",
      "　１．会議室の利用方法　２．会議室の案内　３．会議室一覧",
      "　４．ＰＣ会議室",
      "番号またはコマンド=5",  // ends in 5: read on up to the next prompt
      "　ＰＣ会議室へようこそ",
      "　ここも読み飛ばされます",
      "番号またはコマンド=2",
      "after",
  });
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "番号またはコマンド=2");
  EXPECT_EQ(v().skip_count, 1);  // the prompt table then takes the prompt
  EXPECT_EQ(Written(), "");
}

// The answer 1 ends the reading at once. The prompt is recognised here by "番号または" alone, without
// "コマンド".
TEST_F(CommandPromptsTest, ConferenceRoomMenuPromptBelowThreeEndsThere) {
  Open({
      "header",
      "　１．会議室の利用方法　２．会議室の案内",
      "番号または=1",
      "not passed",
  });
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "番号または=1");
  EXPECT_EQ(Written(), "");
}

// The answer 9 starts the second stretch, and the notice of moving to a room ends it just as a
// prompt would.
TEST_F(CommandPromptsTest, ConferenceRoomMenuFurtherReadingStopsAtMoveNotice) {
  Open({
      "header",
      "　１．会議室の利用方法　２．会議室の案内",
      "番号またはコマンド=9",
      "skipped",
      "ＰＣ会議室　に移ります。",
      "after",
  });
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "ＰＣ会議室　に移ります。");
}

// Three lines are held back until the third has been judged. When it is no menu, they are written
// in order and the fourth line is read, which then goes through the tables like an ordinary line.
TEST_F(CommandPromptsTest, ConferenceRoomScreenThatIsNoMenuIsWritten) {
  Open({
      "　会議室は準備中です",
      "　２．会議室の案内　１．会議室の利用方法",  // the items in the wrong order
      "コマンド=E",
      "after",
  });
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "コマンド=E");
  EXPECT_EQ(v().skip_count, 1);
  EXPECT_EQ(Written(),
            "電子会議室\n　会議室は準備中です\n"
            "　２．会議室の案内　１．会議室の利用方法\n");
}

// The third read fails and the second line stays current, so writing three lines regardless would
// put it out twice.
TEST_F(CommandPromptsTest, ConferenceRoomAtEndOfInputWritesEachHeldLineOnce) {
  Open({"only one more"});
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "電子会議室\nonly one more\n");
}

TEST_F(CommandPromptsTest, ConferenceRoomMenuWithoutPromptEndsAtEndOfInput) {
  Open({"header", "　１．会議室の利用方法　２．会議室の案内", "a", "b"});
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");

  // Here the end comes during the second stretch: the answer 7 asks for more reading and no
  // further prompt follows.
  Open({"header", "　１．会議室の利用方法　２．会議室の案内", "番号または=7", "a"});
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");
}

// The input ends on the menu line itself: that line is the current (third)
// line the menu test looks at, so the screen is passed over, not written.
TEST_F(CommandPromptsTest, MenuLineThatEndsTheInputIsStillAMenu) {
  Open({"　１．会議室の利用方法　２．会議室の案内"});
  SetCurrent("電子会議室");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");

  // With no input both reads fail, so the opening line is also the one judged. Its items start
  // after "会議", which shows that they need not stand at the start of the line.
  Open({});
  SetCurrent("会議　１．議題・主旨・注意事項　２．参加者名簿");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");
}

// Unlike the room menu, the answer 5 starts no second stretch; the first prompt ends the pass and
// "kept" stays unread.
TEST_F(CommandPromptsTest, ConferenceMenuIsPassedOverWithoutFurtherReading) {
  Open({
      "　主催者：ＡＢＣ",
      "　１．議題・主旨・注意事項　２．参加者名簿　３．発言を読む",
      "menu line",
      "番号またはコマンド=5",
      "kept",
  });
  SetCurrent("会議　ＰＣの未来");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "番号またはコマンド=5");
  EXPECT_EQ(Written(), "");
}

TEST_F(CommandPromptsTest, ConferenceScreenThatIsNoMenuIsWritten) {
  Open({"second", "third", "fourth"});
  SetCurrent("会議　ＰＣの未来");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "fourth");
  EXPECT_EQ(Written(), "会議　ＰＣの未来\nsecond\nthird\n");
}

TEST_F(CommandPromptsTest, ShortConferenceLineIsOrdinary) {
  Open({"next"});
  SetCurrent("会議　Ａ");  // 8 bytes: not longer than 8
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "会議　Ａ");
  EXPECT_EQ(v().skip_count, 0);
}

// The pass takes the title and the whole body, however ordinary the lines look, and the kind of
// answer sets the count. The refusal gives 3 here, but 1 when NoticeTable meets it on its own.
TEST_F(CommandPromptsTest, MessageEntryIsPassedUpToTheAnswer) {
  struct Case {
    const char* answer;
    int64_t skip;
  };
  // The number of lines received takes 7 bytes, whether as a space and three full-width digits
  // (1+6) or as seven half-width ones.
  for (const Case& c : {Case{"Ｇを入力すると送信します。", 1},
                        Case{"メッセージ １２３行を受け付けました。", 2},
                        Case{"メッセージ1234567行を受け付けました。続き", 2},
                        Case{"メッセージは受け付けられませんでした。", 3}}) {
    Open({"題名です", "本文１", "本文２", "本文３", "本文４", "本文５", "本文６",
          "本文７", "本文８", "本文９", "本文１０", c.answer, "after"});
    SetCurrent("先頭１行にタイトルを入力し，その後２００行以内でメッセージを入力して下さい。");
    run().HandleCommandPrompts(run().main_file);
    EXPECT_EQ(Current(), c.answer);
    EXPECT_EQ(v().skip_count, c.skip) << c.answer;
    EXPECT_EQ(Written(), "");
  }
}

TEST_F(CommandPromptsTest, MessageEntryHundredLinesAndNearMissAnswers) {
  // Each of the first three lines fails on one point: the closing "。" is absent, the number takes
  // 4 bytes instead of 7, and a space follows the whole-line text.
  Open({"メッセージ １２３行を受け付けました", "メッセージ１２行を受け付けました。",
        "Ｇを入力すると送信します。 ", "Ｇを入力すると送信します。", "after"});
  SetCurrent("先頭１行にタイトルを入力し，その後１００行以内でメッセージを入力して下さい。");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "Ｇを入力すると送信します。");
  EXPECT_EQ(v().skip_count, 1);
}

TEST_F(CommandPromptsTest, MessageEntryWithoutAnswerEndsAtEndOfInput) {
  Open({"題名", "本文"});
  SetCurrent("先頭１行にタイトルを入力し，その後２００行以内でメッセージを入力して下さい。");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  EXPECT_EQ(Written(), "");
}

// A session end without sequential mode sets the end-of-input flag while
// lines remain; an instruction left current then still reads its one line
// before the pass stops on the flag.
TEST_F(CommandPromptsTest, MessageEntryAfterSessionEndReadsOnceAndStops) {
  Open({"l1", "l2", "l3", "l4",
        "先頭１行にタイトルを入力し，その後２００行以内でメッセージを入力して下さい。",
        "題名", "本文"});
  SetCurrent("ご利用ありがとうございました");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_TRUE(v().end_of_input);
  // The session end reads five lines, "l1" up to the instruction, and the entry pass takes the
  // title as the sixth; "本文" stays unread.
  EXPECT_EQ(Current(), "題名");
  EXPECT_EQ(v().line_counter, 7);
  EXPECT_EQ(Written(), "");
}

TEST_F(CommandPromptsTest, SessionEndRunsEndSession) {
  // Sequential mode lets the run go on after a session end. Four lines are dropped, the fifth
  // becomes current, and "sixth" remains so that the end-of-input check is not decided by running
  // out of lines.
  Open({"l1", "l2", "l3", "l4", "fifth", "sixth"}, kSequentialMode);
  // Values other than the reset ones, so that the checks below can see the reset happen.
  v().section_code = 2;
  v().sig_olt_origin = 4;
  SetCurrent("ご利用ありがとうございました");
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "fifth");
  EXPECT_EQ(v().section_code, 0);
  EXPECT_EQ(v().sig_olt_origin, -1);
  EXPECT_FALSE(v().end_of_input);
}

// Without sequential mode a session end would read on and set the end-of-input flag, so the
// unchanged line and the clear flag both show that it did not run.
TEST_F(CommandPromptsTest, SessionEndNotRunWhenSkipping) {
  Open({"l1", "l2", "l3", "l4", "fifth"});
  SetCurrent("ご利用ありがとうございました");
  v().skip_count = 1;
  run().HandleCommandPrompts(run().main_file);
  EXPECT_EQ(Current(), "ご利用ありがとうございました");
  EXPECT_FALSE(v().end_of_input);
}

}  // namespace
}  // namespace orikan
