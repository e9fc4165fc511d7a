// orikan-cli's console: rows written once to a pipe, the live terminal view
// (checked through a small terminal emulator), keys, and waits that never
// block where they must not.
#include "cli/terminal_console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

// Output into memory (open_memstream), read back as it grows.
class MemOut {
 public:
  // The stream keeps the addresses of buf_ and len_ and updates both, so they must be declared
  // before file_. Otherwise their own initializers would run after open_memstream and could wipe
  // what it stored.
  MemOut() : file_(::open_memstream(&buf_, &len_)) {}
  ~MemOut() {
    // Closing comes first because it flushes and can still move the buffer; the memory then
    // belongs to the caller and is released with free.
    std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() { return file_; }
  std::string All() {
    // buf_ and len_ are only up to date after a flush, and later output may move the buffer, so
    // the text is returned as a copy.
    std::fflush(file_);
    return std::string(buf_, len_);
  }
  // What was written since the last call.
  std::string Take() {
    std::string all = All();
    std::string part = all.substr(taken_);
    taken_ = all.size();
    return part;
  }

 private:
  char* buf_ = nullptr;
  size_t len_ = 0;
  std::FILE* file_;
  // The length already handed out by Take. All does not change it, so the two can be mixed.
  size_t taken_ = 0;
};

// The mode is set outright, so nothing depends on whether the output stream looks like a terminal.
TerminalOptions PipeOptions() {
  TerminalOptions o;
  o.mode = TerminalOptions::Mode::kPipe;
  return o;
}

// ---------------------------------------------------------------- pipe mode

TEST(TerminalConsolePipeTest, EachRowIsWrittenOnceWhenLeft) {
  MemOut out;
  TerminalConsole console(out.file(), -1, PipeOptions());
  console.Write(Sjis("＊＊＊ 開始 ＊＊＊") + "\r\n");
  // Trailing spaces of a row are cut on output, while an empty row still gives its newline.
  console.Write("abc   \r\n\r\n");
  EXPECT_EQ(out.Take(), "＊＊＊ 開始 ＊＊＊\nabc\n\n");
  console.Write(std::string(85, 'w'));  // wraps after 80
  // Only the full row is out: the five letters after the wrap sit in a row that may still change,
  // and they wait for the flush below.
  EXPECT_EQ(out.Take(), std::string(80, 'w') + "\n");
  console.Flush();  // the current row, not yet ended
  EXPECT_EQ(out.Take(), "wwwww");
  console.Close();
  EXPECT_EQ(out.Take(), "\n");
}

TEST(TerminalConsolePipeTest, CounterRewrittenInPlaceAppearsWithItsFinalValue) {
  MemOut out;
  TerminalConsole console(out.file(), -1, PipeOptions());
  console.Write(Sjis("読込行数 :"));
  // The column just after the label. Each number is written over the one before from here, so the
  // row never grows.
  const int at = console.Column();
  for (int n = 1; n <= 1000; ++n) {
    char field[8];
    std::snprintf(field, sizeof(field), "%5d", n);
    console.SetCursor(at, console.Row());
    console.Write(field);
    // Polling for keys must not push out the unfinished row, or values in between such as 100
    // would show up in the output.
    if (n % 100 == 0) console.PollKey();
  }
  console.Write("\r\n");
  EXPECT_EQ(out.All(), "読込行数 : 1000\n");
}

TEST(TerminalConsolePipeTest, FlushedPartOfARowIsNotWrittenTwice) {
  MemOut out;
  TerminalConsole console(out.file(), -1, PipeOptions());
  console.Write("--- Hit");
  console.Flush();
  console.Write(" any key ---\r\n");
  console.Write("next");
  console.Close();
  console.Close();  // a second close adds nothing
  EXPECT_EQ(out.All(), "--- Hit any key ---\nnext\n");
}

TEST(TerminalConsolePipeTest, RowChangedBehindWhatWasFlushedStartsAFreshLine) {
  MemOut out;
  TerminalConsole console(out.file(), -1, PipeOptions());
  console.Write("abc");
  console.Flush();
  // Two backspaces go from column 3 to column 1, and XY replaces "bc". A pipe cannot take back the
  // "abc" already sent, so that line is ended and the whole row follows on a new one.
  console.Write("\b\bXY\r\n");
  EXPECT_EQ(out.All(), "abc\naXY\n");
}

TEST(TerminalConsolePipeTest, NothingButTextReachesTheOutput) {
  MemOut out;
  TerminalConsole console(out.file(), -1, PipeOptions());
  // The control bytes go and the printable rest of each sequence stays as plain text. The literal
  // is broken after \x9b because the digits of "31m" would otherwise be read as part of the hex
  // escape.
  console.Write(
      "\x1b[2J\x1b]0;x\x07\x9b"
      "31m\x7f"
      "ok\x01\r\n");
  EXPECT_EQ(out.All(), "[2J]0;x31mok\n");
}

TEST(TerminalConsolePipeTest, EmptyCurrentRowIsNotWrittenAtTheEnd) {
  MemOut out;
  {
    TerminalConsole console(out.file(), -1, PipeOptions());
    console.Write("done\r\n");
  }  // the destructor closes
  EXPECT_EQ(out.All(), "done\n");
}

TEST(TerminalConsolePipeTest, WaitKeyDoesNotWaitAndSigintIsCtrlC) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // input that stays open and silent
  MemOut out;
  TerminalConsole console(out.file(), fds[0], PipeOptions());
  console.WaitKey();  // would block forever if it waited
  EXPECT_EQ(console.PollKey(), 0);
  ::raise(SIGINT);
  console.WaitKey();  // lets the console take its input at once
  // The console must be handling SIGINT by now, since the default action would end the test
  // process. The signal counts as a single key, so the next poll finds nothing.
  EXPECT_EQ(console.PollKey(), kKeyCtrlC);
  EXPECT_EQ(console.PollKey(), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

// ------------------------------------------------------------ terminal mode

// Just enough of a terminal to replay what the console sends: text, CR,
// LF, BEL and CSI n A / n B / n G / K, with the last-column wrap of xterm.
// Anything else is recorded as an error.
class MiniTerminal {
 public:
  MiniTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    for (int i = 0; i < rows; ++i) lines_.emplace_back(columns, " ");
  }

  // Position and pending wrap carry over between calls, but a sequence or character cut at the end
  // of the bytes does not, so each call needs whole ones.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == '\x1b') {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        x_ = 0;
        wrap_ = false;
        ++i;
      } else if (b == '\n') {
        LineFeed();
        ++i;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        errors.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        // The first byte of a UTF-8 character tells its length; あ starts with 0xE3 and takes three
        // bytes.
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Print(bytes.substr(i, len));
        i += len;
      }
    }
  }

  // Every line from the first, trailing spaces and trailing empty lines cut.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& cells : lines_) {
      std::string s;
      // The right half of a wide character is an empty string, so joining the cells yields the
      // character once.
      for (const std::string& c : cells) s += c;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      out.push_back(s);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // Counts from the first line ever shown, including those scrolled away, and so matches an index
  // into Lines().
  int cursor_line() const { return top_ + y_; }
  int cursor_column() const { return x_; }

  int bells = 0;
  std::vector<std::string> errors;

 private:
  // Handles one sequence starting at i and returns the index of the byte after it, which keeps
  // Feed moving forward even on an error.
  size_t Escape(const std::string& s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      errors.push_back("ESC without [");
      return i + 1;
    }
    size_t j = i + 2;
    int n = 0;
    bool has_n = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      n = n * 10 + (s[j] - '0');
      has_n = true;
      ++j;
    }
    if (j >= s.size()) {
      errors.push_back("cut CSI");
      return j;
    }
    // A missing number means 1. has_n remembers the difference, because K is accepted only without
    // a number.
    if (!has_n) n = 1;
    switch (s[j]) {
      case 'A':
        // The cursor stops at the top of the view and cannot reach rows that have scrolled away. A
        // console that tried to would overwrite the wrong row, and the transcript would show it.
        y_ = std::max(0, y_ - n);
        wrap_ = false;
        break;
      case 'B':
        y_ = std::min(rows_ - 1, y_ + n);
        wrap_ = false;
        break;
      case 'G':
        // Columns in the sequence count from 1, so n = 1 is column 0 here.
        x_ = std::min(n - 1, columns_ - 1);
        wrap_ = false;
        break;
      case 'K':
        if (has_n) errors.push_back("CSI n K");
        for (int c = x_; c < columns_; ++c) Cell(c) = " ";
        break;
      default:
        errors.push_back(std::string("CSI ") + s[j]);
    }
    return j + 1;
  }

  std::string& Cell(int c) { return lines_[top_ + y_][c]; }

  void LineFeed() {
    wrap_ = false;
    // On the bottom row the view moves instead of the cursor: a blank line is added and top_
    // advances, while the old line stays in lines_ for the transcript.
    if (y_ == rows_ - 1) {
      lines_.emplace_back(columns_, " ");
      ++top_;
    } else {
      ++y_;
    }
  }

  void Print(const std::string& glyph) {
    // The CP932 length doubles as the display width: two for kanji, one for ASCII and half-width
    // kana.
    const int width = static_cast<int>(Sjis(glyph).size());
    // A full row wraps only when another character arrives. A wide character that would have just
    // one column left also moves down whole.
    if (wrap_ || x_ + width > columns_) {
      x_ = 0;
      LineFeed();
    }
    // Overwriting half of a wide character blanks its other half, as no half can stay on the
    // screen. An empty cell marks a right half.
    auto clear_half = [this](int c) {
      if (c < 0 || c >= columns_) return;
      if (Cell(c).empty() && c > 0) Cell(c - 1) = " ";
      if (c + 1 < columns_ && Cell(c + 1).empty()) Cell(c + 1) = " ";
    };
    clear_half(x_);
    if (width == 2) clear_half(x_ + 1);
    Cell(x_) = glyph;
    if (width == 2) Cell(x_ + 1) = "";
    x_ += width;
    if (x_ >= columns_) {
      // The cursor stays in the last column with the wrap pending; CR, LF or a cursor movement
      // cancels it.
      x_ = columns_ - 1;
      wrap_ = true;
    }
  }

  int rows_, columns_;
  std::vector<std::vector<std::string>> lines_;
  // top_ is the index in lines_ of the view's first row; y_ and x_ are relative to the view.
  int top_ = 0, y_ = 0, x_ = 0;
  bool wrap_ = false;
};

// The size must equal that of the MiniTerminal fed with the output, which wraps and scrolls by its
// own numbers.
TerminalOptions TerminalSize(int rows, int columns) {
  TerminalOptions o;
  o.mode = TerminalOptions::Mode::kTerminal;
  o.rows = rows;
  o.columns = columns;
  o.repaint_interval_ms = 0;
  return o;
}

class TerminalViewTest : public ::testing::TestWithParam<int> {};

// The whole session as a terminal shows it: every row in order with its last
// content, counters updated in place, nothing the model did not show.
TEST_P(TerminalViewTest, TranscriptMatchesTheScreen) {
  const int rows = GetParam();
  MemOut out;
  MiniTerminal term(rows, 80);
  TerminalConsole console(out.file(), -1, TerminalSize(rows, 80));
  std::vector<std::string> want;
  console.Write(Sjis("＊ 開始 ＊") + "\r\n");
  want.push_back("＊ 開始 ＊");
  console.Flush();
  term.Feed(out.Take());
  for (int i = 1; i <= 40; ++i) {
    std::string label = "line " + std::to_string(i) + ":";
    console.Write(label + "    0");
    for (int n = 1; n <= i; ++n) {
      char field[8];
      std::snprintf(field, sizeof(field), "%5d", n * 7);
      console.SetCursor(static_cast<int>(label.size()), console.Row());
      console.Write(field);
      // Flushing every third step leaves rows unfinished on the terminal. Row 5 is last sent
      // showing 21 and ends at 35, so the console has to go back up and correct it at a later
      // flush.
      if (n % 3 == 0) {
        console.Flush();
        term.Feed(out.Take());
      }
    }
    char field[8];
    std::snprintf(field, sizeof(field), "%5d", i * 7);
    want.push_back(label + field);
    console.Write("\r\n");
    if (i % 4 == 0) {
      console.Flush();
      term.Feed(out.Take());
    }
  }
  console.Write(std::string(80, 'x'));  // a full row, then a wide one
  want.push_back(std::string(80, 'x'));
  // The escape byte is dropped and "[31m" shows as text, while BEL passes through as one bell.
  console.Write(Sjis("日本語ｶﾅ") + "\x1b[31m\a");
  want.push_back("日本語ｶﾅ[31m");
  console.Flush();
  term.Feed(out.Take());

  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(term.errors.empty()) << term.errors.front();
  EXPECT_EQ(term.Lines(), want);
  EXPECT_EQ(term.bells, 1);
  EXPECT_EQ(term.cursor_line(), static_cast<int>(want.size()) - 1);
  EXPECT_EQ(term.cursor_column(), console.Column());

  console.Close();
  term.Feed(out.Take());
  term.Feed("$ ");  // the shell's prompt comes on a line of its own
  want.push_back("$");
  EXPECT_EQ(term.Lines(), want);
  EXPECT_TRUE(term.errors.empty()) << term.errors.front();
}

// The session fills 43 rows: a height of 60 never scrolls, and the other heights do.
INSTANTIATE_TEST_SUITE_P(Heights, TerminalViewTest,
                         ::testing::Values(60, 26, 24, 8));

TEST(TerminalConsoleTest, NarrowTerminalGetsRowsCutAtWholeCharacters) {
  MemOut out;
  MiniTerminal term(30, 41);
  TerminalConsole console(out.file(), -1, TerminalSize(30, 41));
  console.Write(std::string(40, 'a') + Sjis("あい") + "\r\n" + "short");
  console.Close();
  term.Feed(out.Take());
  EXPECT_TRUE(term.errors.empty()) << term.errors.front();
  // The first row needs 44 columns and the terminal has 41. One column is free after the a's, too
  // few for あ, so the row ends there; letting it wrap would push "short" a line down.
  EXPECT_EQ(term.Lines(),
            (std::vector<std::string>{std::string(40, 'a'), "short"}));
}

TEST(TerminalConsoleTest, EmptyLastRowIsLeftForWhatFollows) {
  MemOut out;
  MiniTerminal term(30, 80);
  TerminalConsole console(out.file(), -1, TerminalSize(30, 80));
  console.Write("--- Hit any key ---\r\n");
  // The current row is empty, so closing adds no line feed and the prompt lands directly under the
  // text.
  console.Close();
  term.Feed(out.Take());
  term.Feed("$ ");
  EXPECT_EQ(term.Lines(),
            (std::vector<std::string>{"--- Hit any key ---", "$"}));
}

TEST(TerminalConsoleTest, KeysFromInputAndEndOfInputEndsTheWait) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  MemOut out;
  TerminalConsole console(out.file(), fds[0], TerminalSize(30, 80));
  const std::string typed =
      "\x1b[A"
      "x\x1bOP"
      "\x1b";  // arrow, x, F1, Esc
  ASSERT_EQ(::write(fds[1], typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  console.WaitKey();  // returns: keys are waiting
  // The arrow sequence before the x and the F1 sequence after it are swallowed whole and yield no
  // key. Only the last escape byte, with nothing behind it, counts as Esc.
  EXPECT_EQ(console.PollKey(), 'x');
  EXPECT_EQ(console.PollKey(), kKeyEsc);
  EXPECT_EQ(console.PollKey(), 0);
  ::close(fds[1]);
  console.WaitKey();  // end of input counts as a key
  console.WaitKey();  // and keeps counting
  EXPECT_EQ(console.PollKey(), 0);
  ::close(fds[0]);
}

TEST(TerminalConsoleTest, NoWaitNeverWaits) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  MemOut out;
  TerminalOptions options = TerminalSize(30, 80);
  options.no_wait = true;
  TerminalConsole console(out.file(), fds[0], options);
  console.Write("--- Hit any key ---\r\n");
  console.WaitKey();  // would block forever on the silent, open input
  // No flush is called here, yet the prompt has to be out once WaitKey has returned.
  EXPECT_NE(out.All().find("--- Hit any key ---"), std::string::npos);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace orikan
