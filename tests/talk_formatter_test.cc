// The OLT talk formatter on its own: raw talk lines in, minutes out.
#include "engine/control/talk_formatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"
#include "tests/testlib/test_console.h"

namespace orikan::testing {
namespace {

// Collects what the formatter writes. Each line is copied into a string of its own, so the view
// handed to WriteLine need only last for the call.
class RecordingSink : public TalkFormatter::Sink {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;  // CP932
};

// Runs the formatter on a real file: Format writes the lines out, opens them as a TextFile and
// collects the output through a RecordingSink, leaving the final count in count_ for tests that
// look at it.
class TalkFormatterTest : public RunFixture {
 protected:
  // Run the formatter over `utf8_lines` until its input is at its end;
  // returns the lines written, CP932.
  std::vector<std::string> Format(const std::vector<std::string>& utf8_lines,
                                  Console* console = nullptr) {
    std::string bytes;
    // The lines are turned into CP932 and ended with CR LF before the formatter sees them, so its
    // column limits count CP932 bytes, two for あ, not the three of UTF-8.
    for (const std::string& l : utf8_lines) bytes += Sjis(l) + "\r\n";
    WriteFile("talk.$$$", bytes);
    TextFile in;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and works only in
    // void functions.
    EXPECT_TRUE(in.Open(*env_, Path("talk.$$$"), OpenMode::kRead));
    RecordingSink sink;
    // Declared outside the inner block so that it outlives the formatter, which holds a plain
    // pointer to it. It stays null when no console is given.
    std::unique_ptr<CountingConsole> counting;
    if (console != nullptr)
      counting = std::make_unique<CountingConsole>(*console);
    {
      TalkFormatter formatter(in, sink, counting.get());
      int steps = 0;
      // The step limit ends the loop if the formatter never reaches the end of its input. It has
      // to stay well above the longest input used here, 100000 lines.
      while (!formatter.AtEnd() && ++steps < 1000000)
        formatter.FormatTalkLine();
      // Read here because the formatter is gone after the block.
      count_ = formatter.edited_line_count();
    }
    return sink.lines;
  }
  // Turns output back into UTF-8, the encoding the expected lines are written in. Tests that
  // measure bytes must use the result of Format directly.
  static std::vector<std::string> ToUtf8(const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const std::string& s : v) out.push_back(Utf8(s));
    return out;
  }
  // Holds the count of the latest Format call only; each call overwrites it.
  int64_t count_ = 0;
};

std::string Rep(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}
// The indent of each continued piece. It counts toward the line's width: 15 blanks and 63 bytes of
// text make 78.
const std::string kIndent = Rep(' ', 15);

// Both lists are UTF-8 and without line ends; Format adds those to the input. An empty `out` means
// that everything is dropped.
struct Case {
  const char* name;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

// clang-format off
const Case kCases[] = {
    {"two colon fields before the name are trimmed",
     {"[12:ABC12345:やまだ] こんにちは"},
     {"[やまだ] こんにちは"}},
    {"trimming stops once the colon found lies past the moved bracket",
     {"[abcdef:x:y] hi"},
     {"[x:y] hi"}},
    {"text before the bracket holding ー is removed",
     {"ユーザー[12:ABC:なまえ] やあ"},
     {"[なまえ] やあ"}},
    {"a repeat is dropped across markers, blocks, messages, moves and lists",
     {"[01:A:たろう] おはよう",
      "`",
      "SC( 1 :たろう",
      "SC( 2 :はなこ",
      "",
      "[02:B:じろう]からのメッセージです",
      "ないしょ",
      "-------- チャンネル５へ移動しました。",
      "チャンネル05のご利用者(  2)",
      "ＩＤ　　　　ネーム",
      "ABC12345 たろう",
      "",
      "[01:A:たろう] おはよう",
      "[01:A:はなこ] こんばんは",
      "[01:A:たろう] おはよう"},
     {"[たろう] おはよう",
      "",
      "SC( 1 :たろう",
      "SC( 2 :はなこ",
      "",
      "",
      "[じろう]からのメッセージです",
      "ないしょ",
      "",
      "",
      "-------- チャンネル５へ移動しました。",
      "",
      "",
      "チャンネル05のご利用者(  2)",
      "ABC12345 たろう",
      "",
      "[はなこ] こんばんは",
      "[たろう] おはよう"}},
    {"user lists in a row share one leading empty line",
     {"チャンネル 5  (  3)", "heads", "A", "", "チャンネル 6", "heads", "B", "",
      "[x] hi", "チャンネル 7", "heads", "C", ""},
     {"", "チャンネル 5  (  3)", "A", "", "チャンネル 6", "B", "", "[x] hi", "",
      "チャンネル 7", "C", ""}},
    {"a line with チャンネル that is no list header is ordinary talk",
     {"チャンネルを選んでください", "チャンネルを選んでください"},
     {"チャンネルを選んでください"}},
    {"a 200-byte line becomes 78, 78 and 74 bytes",
     {"[A]" + Rep('x', 197)},
     {"[A]" + Rep('x', 75), kIndent + Rep('x', 63), kIndent + Rep('x', 59)}},
    {"a double-byte character at bytes 78-79 stays whole",
     {"[A]" + Rep('x', 74) + "あ" + Rep('y', 20)},
     {"[A]" + Rep('x', 74) + "あ", kIndent + Rep('y', 20)}},
    {"a trail byte in the lead range at byte 78 is no lead byte",
     {"[A]" + Rep('x', 73) + "ぁ" + Rep('y', 20)},
     {"[A]" + Rep('x', 73) + "ぁ", kIndent + Rep('y', 20)}},
    {"79 bytes stay one line, 80 bytes wrap",
     {"[A]" + Rep('x', 76), "[B]" + Rep('x', 77)},
     {"[A]" + Rep('x', 76), "[B]" + Rep('x', 75), kIndent + "xx"}},
    {"notices with one of the four words are kept, others dropped",
     {"-------- [ABC12345:たろう] さん、どうぞ",
      "-------- たろうさんが入ります", "-------- [01:ABC:たろう] 終了しました",
      "-------- 送信ＯＫ", "-------- [ABC:たろう] こんにちは"},
     {"-------- [たろう] さん、どうぞ", "-------- たろうさんが入ります",
      "-------- [たろう] 終了しました", "-------- 送信ＯＫ"}},
    {"text before a notice marker and its brackets is removed",
     {"12:00 -------- [ABC:たろう] どうぞ"},
     {"-------- [たろう] どうぞ"}},
    {"the notice words are looked for from the marker's position as found",
     {"[ABC:たろう] -------- どうぞ"},
     {}},
    {"an access notice is kept only with its bracket at byte 23",
     {"-------- [01:ABCDEFGHIJKL] がアクセスしました。",
      "-------- [01:ABCDEFGH] がアクセスしました。"},
     {"-------- [ABCDEFGHIJKL] がアクセスしました。"}},
    {"slash commands are dropped; a slash before a bracket goes",
     {"/E", "/W ABC", "/[01:A:たろう] やあ"},
     {"[たろう] やあ"}},
    {"a status block that ends the file is written once",
     {"SC( 1 :a", "SC( 2 :b"},
     {"SC( 1 :a", "SC( 2 :b", ""}},
    {"the line that ends a status block is not written",
     {"SC( 1 :a", "[x] lost", "[y] kept"},
     {"SC( 1 :a", "", "[y] kept"}},
    {"channel prompts, help texts and plain text are dropped",
     {"チャンネルは１から３０までです。", "チャンネル番号またはコマンド=3",
      "チャンネルから出るには\"/E(ﾘﾀｰﾝ)\"を入力して下さい。",
      "ご利用中のチャンネル　（）内はご利用者数",
      "チャンネル内でご利用できるコマンドは\"/H(ﾘﾀｰﾝ)\"を入力すると表示されます。",
      "", "ただの文字列"},
     {}},
    {"marker lines lose their backquote",
     {"`-------- ＯＬＴを終了しました。", "`", "`   SIG OLT of x"},
     {"-------- ＯＬＴを終了しました。", "", "   SIG OLT of x"}},
    {"a private message at the end of the file gets an empty text",
     {"[B:じろう]からのメッセージです"},
     {"", "[じろう]からのメッセージです", "", ""}},
    {"a user list is copied raw up to the next empty line",
     {"[たろう]チャンネル", "heads", "A", "`",
      "`-------- ＯＬＴを終了しました。", "`", "[01:A:はなこ] 次の話", ""},
     {"", "[たろう]チャンネル", "A", "`", "`-------- ＯＬＴを終了しました。",
      "`", "[01:A:はなこ] 次の話", ""}},
    {"a private message takes the next line as its text, whatever it is",
     {"[B:じろう]からのメッセージです", "`", "`-------- ＯＬＴを終了しました。",
      "`"},
     {"", "[じろう]からのメッセージです", "`", "", "-------- ＯＬＴを終了しました。",
      ""}},
};
// clang-format on

TEST_F(TalkFormatterTest, Cases) {
  for (const Case& c : kCases) {
    // Puts the case's name on each failure in this round, also on one raised inside Format.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf8(Format(c.in)), c.out);
  }
}

TEST_F(TalkFormatterTest, WrappedPiecesHaveTheirByteLengths) {
  // 200 bytes in all. The first piece takes 78, the name included; the other two hold 63 and 59
  // bytes after the indent, so 75 + 63 + 59 gives back all 197 x.
  std::vector<std::string> out = Format({"[A]" + Rep('x', 197)});
  // Stops the test here if the count is wrong, as the indexing below would read past the end.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].size(), 78u);
  EXPECT_EQ(out[1].size(), 78u);
  EXPECT_EQ(out[2].size(), 74u);
  out = Format({"[A]" + Rep('x', 74) + "あ" + Rep('y', 20)});
  ASSERT_EQ(out.size(), 2u);
  // あ takes bytes 78 and 79. Cutting at 78 would split it, so the piece runs one byte longer.
  EXPECT_EQ(out[0].size(), 79u);
}

TEST_F(TalkFormatterTest, CountsOnlyCountedReads) {
  // The status block reads with counting, a user list without.
  Format({"SC( 1 :a", "SC( 2 :b", "", "チャンネル 6", "heads", "A", "B", ""});
  // The 4 are the two status lines, the empty line and the list's header; the four lines after the
  // header add nothing. The count ends one above the lines counted, as in the next test, where
  // three lines show 4.
  EXPECT_EQ(count_, 1 + 4);
}

TEST_F(TalkFormatterTest, CountIsShownInPlace) {
  TestConsole console;
  console.Write("label");
  // The count belongs in the five columns left of this cursor position, 24 to 28 counting from 0.
  console.SetCursor(29, console.Row());
  Format({"a", "b", "c"}, &console);
  // 5 letters and 23 blanks put the digit in column 28, the last of its field, with the label
  // untouched.
  EXPECT_EQ(console.Lines().back(), "label" + Rep(' ', 23) + "4");
  // The cursor has to be back where it stood, or the next count would land elsewhere.
  EXPECT_EQ(console.Column(), 29);
}

TEST_F(TalkFormatterTest, CountOutgrowingItsFieldIsWrittenWhole) {
  TestConsole console;
  console.Write("label");
  console.SetCursor(29, console.Row());
  // Enough lines to push the count from 99999 to 100000 while it is being shown, which is where it
  // outgrows five columns.
  std::vector<std::string> lines(100000, "x");
  Format(lines, &console);
  EXPECT_EQ(count_, 100001);
  // Six digits from column 24 on, not one column further right.
  EXPECT_EQ(console.Lines().back(), "label" + Rep(' ', 19) + "100001");
}

}  // namespace
}  // namespace orikan::testing
