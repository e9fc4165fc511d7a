// Tables of lines for the prompt, quotation, notice and session-end tests,
// each with the near misses that must be rejected.
#include "engine/edition/edition_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/texts_core.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

struct Row {
  std::string line;  // Shift-JIS
  bool expected;
};

// The twelve places of the log-out line that hold the date and time digits.
bool IsDigitPlace(int pos) {
  for (int p : {16, 17, 19, 20, 22, 23, 35, 36, 38, 39, 41, 42}) {
    if (p == pos) return true;
  }
  return false;
}

// Byte lengths of the texts the tests compare by length or position.
TEST(PromptTextsTest, ByteLengths) {
  EXPECT_EQ(text::kCommandPrompt.size(), 19u);
  EXPECT_EQ(text::kCommandPromptBm.size(), 23u);
  EXPECT_EQ(text::kCommandPromptFm.size(), 23u);
  EXPECT_EQ(text::kMoveNoticeText.size(), 14u);
  EXPECT_EQ(text::kCommandWord.size(), 8u);
  EXPECT_EQ(text::kArrivedMailList.size(), 18u);
  EXPECT_EQ(text::kRecipientPrompt.size(), 28u);
  EXPECT_EQ(text::kSentMailList.size(), 20u);
  EXPECT_EQ(text::kAtesakiMenuTitle.size(), 53u);
  EXPECT_EQ(text::kHuzaiMenuTitle.size(), 35u);
  EXPECT_EQ(text::kThankYou.size(), 28u);
  EXPECT_EQ(text::kLogoutTemplate.size(), 42u);
  EXPECT_EQ(text::kFullWidthQuote, "\x81\x84");  // "＞"
  EXPECT_EQ(text::kFullWidthSpace, "\x81\x40");  // "　"
}

TEST(IsCommandAnswerTest, HelpLetter) {
  const Row rows[] = {
      {Sjis("番号またはコマンド=H"), true},
      {Sjis("番号またはコマンド<BM>=H"), true},
      {Sjis("番号またはコマンド<FM>=H"), true},
      {Sjis("番号またはコマンド=h"), true},
      {Sjis("番号またはコマンド<BM>=h"), true},
      {Sjis("番号またはコマンド<FM>=h"), true},
      // Near misses.
      {Sjis("番号またはコマンド=H "), false},
      {Sjis("番号またはコマンド=HE"), false},
      {Sjis("番号またはコマンド= H"), false},
      {Sjis("番号またはコマンド=M"), false},
      {Sjis("番号またはコマンド="), false},
      {Sjis("番号またはコマンド<XM>=H"), false},
      {Sjis("番号またはコマンド<BM>H"), false},
      {Sjis(" 番号またはコマンド=H"), false},
      {Sjis("番号またはコマンド=Ｈ"), false},  // full-width letter
      {Sjis("ＩＤまたはコマンド=H"), false},
      {"", false},
      {"H", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsCommandAnswer(r.line, 'H'), r.expected) << testing::Utf8(r.line);
  }
}

TEST(IsCommandAnswerTest, OtherLetters) {
  EXPECT_TRUE(IsCommandAnswer(Sjis("番号またはコマンド=M"), 'M'));
  EXPECT_TRUE(IsCommandAnswer(Sjis("番号またはコマンド<FM>=s"), 'S'));
  EXPECT_TRUE(IsCommandAnswer(Sjis("番号またはコマンド<BM>=F"), 'F'));
  EXPECT_FALSE(IsCommandAnswer(Sjis("番号またはコマンド=m"), 'S'));
  // The lower-case form is the letter + 32, nothing else.
  EXPECT_FALSE(IsCommandAnswer(Sjis("番号またはコマンド=-"), 'M'));
}

TEST(IsQuotedLineTest, Marks) {
  const Row rows[] = {
      {Sjis("> ＯＬＴ＋（＊）  (OLT)"), true},
      {Sjis(">"), true},
      {Sjis(" 電子メール"), true},
      {" ", true},
      {Sjis("＞引用です"), true},
      {Sjis("＞"), true},
      {Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)"), true},
      // Near misses.
      {"", false},
      {Sjis("引用 > です"), false},
      {Sjis("a>b"), false},
      {Sjis("＜開き"), false},    // another full-width sign (0x81 0x83)
      {Sjis("＝＝＝"), false},
      {Sjis("ソ　表"), false},    // trail byte 0x5C first
      {Sjis("ミ　"), false},      // trail byte 0x7E first
      {"\t>", false},
      {"\x81", false},           // a lone lead byte of "＞" and "　"
      {"\x84\x81", false},       // "＞" bytes in the wrong order
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsQuotedLine(r.line), r.expected) << testing::Utf8(r.line);
  }
}

TEST(IsMoveNoticeTest, Notices) {
  const Row rows[] = {
      {Sjis("電子メール　に移ります。"), true},
      {Sjis("ＳＩＧ　に移ります。しばらくお待ち下さい"), true},
      {Sjis("　に移ります。"), false},  // begins with a full-width space: quoted
      {Sjis("＞電子メール　に移ります。"), false},
      {Sjis("> 電子メール　に移ります。"), false},
      {Sjis("電子メールに移ります。"), false},
      {Sjis("電子メール に移ります。"), false},
      {Sjis("電子メール　に移ります"), false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsMoveNotice(r.line), r.expected) << testing::Utf8(r.line);
  }
}

TEST(IsJumpCommandTest, Lines) {
  const Row rows[] = {
      {Sjis("番号またはコマンド=J"), true},
      {Sjis("番号またはコマンド=j"), true},
      {Sjis("番号またはコマンド<BM>=J MAIL"), true},
      {Sjis("番号またはコマンド<FM>=j"), true},
      {Sjis("コマンド=  j"), true},
      {Sjis("番号またはコマンド= J 12"), true},
      {Sjis("コマンド=JOIN"), true},
      {Sjis("コマンド=J表"), true},
      {Sjis("> 番号またはコマンド=J"), true},  // quoted, but still the form
      {Sjis("ドキュメントコードまたはコマンド=J=K"), true},
      // Near misses.
      {Sjis("コマンド="), false},
      {Sjis("コマンド=   "), false},
      {Sjis("番号またはコマンド="), false},
      {Sjis("番号またはコマンド=H"), false},
      {Sjis("コマンド=TL"), false},
      {Sjis("=J コマンド"), false},
      {Sjis("J=コマンド=K"), false},  // the first "=" stands before "コマンド"
      {Sjis("コマンドJ"), false},
      {Sjis("番号=J"), false},
      {Sjis("コマンド=　J"), false},  // a full-width space is not removed
      {Sjis("コマンド=表J"), false},  // 0x95 0x5C before the J
      {Sjis("コマンド=ミJ"), false},  // 0x83 0x7E before the J
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsJumpCommand(r.line), r.expected) << testing::Utf8(r.line);
  }
  // The first "=" anywhere in a line of up to 255 bytes: before, in and
  // after each 16-byte block, and in the last bytes of a line that does
  // not fill its last block.
  const std::string command = Sjis("コマンド");
  for (size_t lead = 0; lead + command.size() + 2 <= 255; ++lead) {
    const std::string pad(lead, 'x');
    const std::string jump = pad + command + "=J";
    const std::string tail = pad + command + "=H" + std::string(40, 'y');
    const std::string early = "=" + pad + command + "=J";
    EXPECT_TRUE(IsJumpCommand(jump)) << lead;
    EXPECT_FALSE(IsJumpCommand(tail)) << lead;
    EXPECT_FALSE(IsJumpCommand(early)) << lead;
    EXPECT_FALSE(IsJumpCommand(pad + command + "J")) << lead;
  }
}

TEST(IsMailScreenTest, Screens) {
  const Row rows[] = {
      {Sjis("到着メール　総数：　３"), true},
      {Sjis("到着メール　総数："), true},
      {Sjis("宛先コードを入力して下さい。"), true},
      {Sjis("送信済メール　総数：１２"), true},
      {Sjis("＊　宛先グループ　メンテナンスメニュー　＊  (ATESAKI)"), true},
      {Sjis("＊　不在者通知メニュー　＊  (HUZAI)"), true},
      // Near misses.
      {Sjis("到着メール　総数"), false},
      {Sjis(" 到着メール　総数：３"), false},
      {Sjis("宛先コードを入力して下さい。 "), false},
      {Sjis("宛先コードを入力して下さい"), false},
      {Sjis("送信済メール総数：１２"), false},
      {Sjis("＊　宛先グループ　メンテナンスメニュー　＊ (ATESAKI)"), false},
      {Sjis("＊　不在者通知メニュー　＊  (HUZAI) "), false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsMailScreen(r.line), r.expected) << testing::Utf8(r.line);
  }
}

TEST(IsSessionEndTest, ThankYouAndLogout) {
  const Row rows[] = {
      {Sjis("ご利用ありがとうございました"), true},
      {"LOG OUT   DATE 95/10/06      TIME 07:05:59", true},
      {"LOG OUT   DATE 00/01/31      TIME 23:59:00", true},
      // Near misses.
      {Sjis("ご利用ありがとうございました。"), false},
      {Sjis("ご利用ありがとうございました "), false},
      {Sjis(" ご利用ありがとうございました"), false},
      {"LOG OUT   DATE 99/00/00      TIME 00:00:0", false},
      {"LOG OUT   DATE 95/10/06      TIME 07:05:59 ", false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsSessionEnd(r.line), r.expected) << testing::Utf8(r.line);
  }
}

TEST(IsLogoutLineTest, EveryDigitPlaceAndSeparator) {
  const std::string good = "LOG OUT   DATE 95/10/06      TIME 07:05:59";
  ASSERT_EQ(good.size(), 42u);
  EXPECT_TRUE(IsLogoutLine(good));
  EXPECT_TRUE(IsLogoutLine(text::kLogoutTemplate));
  // A space in place of any one of the twelve digits.
  for (int pos : {16, 17, 19, 20, 22, 23, 35, 36, 38, 39, 41, 42}) {
    std::string bad = good;
    bad[pos - 1] = ' ';
    EXPECT_FALSE(IsLogoutLine(bad)) << "space at " << pos;
    bad[pos - 1] = 'O';
    EXPECT_FALSE(IsLogoutLine(bad)) << "letter at " << pos;
  }
  // Every fixed byte (the separators among them) of the template matters.
  for (int pos = 1; pos <= 42; ++pos) {
    if (IsDigitPlace(pos)) continue;
    std::string bad = good;
    bad[pos - 1] = bad[pos - 1] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(IsLogoutLine(bad)) << "fixed byte " << pos;
  }
  EXPECT_FALSE(IsLogoutLine(good + "0"));
  EXPECT_FALSE(IsLogoutLine(good.substr(0, 41)));
  EXPECT_FALSE(IsLogoutLine("log out   DATE 95/10/06      TIME 07:05:59"));
}

TEST(IsHeldForDispatchTest, OnlyUnquotedJumpCommands) {
  EXPECT_TRUE(IsHeldForDispatch(Sjis("番号またはコマンド=J")));
  EXPECT_FALSE(IsHeldForDispatch(Sjis("> 番号またはコマンド=J")));
  EXPECT_FALSE(IsHeldForDispatch(Sjis("＞番号またはコマンド=J")));
  EXPECT_FALSE(IsHeldForDispatch(Sjis("電子メール　に移ります。")));
  EXPECT_FALSE(IsHeldForDispatch(Sjis("番号またはコマンド=5")));
}

}  // namespace
}  // namespace orikan
