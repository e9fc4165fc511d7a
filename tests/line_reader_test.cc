// Line cleaning and ReadLines: the main pass's view of the session log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/counter.h"
#include "engine/edition/edition_reader.h"
#include "engine/core/run.h"
#include "platform/model_console.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

TEST(CleanLineTest, BackspacesBellsAndDc1) {
  const std::string a = Sjis("あ");   // 82 A0: second byte fails the lead test
  const std::string sa = Sjis("ぁ");  // 82 9F: second byte passes it
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"single-byte character erased", "AB\bC", "AC"},
      {"double-byte character erased by two", a + "\b\b", ""},
      {"leading backspace removed", "\bAB", "AB"},
      {"backspace after lead-range second byte stays", sa + "\b", sa + "\b"},
      {"backspace after other second byte takes it", a + "\b", "\x82"},
      {"two backspaces at position 2", "A\b\bB", "B"},
      {"BEL after a letter", "A\aB", "AB"},
      {"BEL after あ", a + "\a", a},
      {"BEL after ぁ (a whole character before it)", sa + "\a", sa},
      {"BEL as second byte after 0x82 stays", "\x82\a", "\x82\a"},
      {"DC1 removed", "\x11x\x11", "x"},
      {"all together", "\a" + a + "\b\bok\x11", "ok"},
  };
  for (const Row& r : rows) {
    ShortText line(r.in);
    CleanLine(line);
    EXPECT_EQ(line.view(), r.out) << r.name;
  }
}

TEST(CleanLineTest, RejectNoticeFirstOccurrenceOnly) {
  ShortText line("xPLEASE TRY AGAIN(REJECTED)yPLEASE TRY AGAIN(REJECTED)");
  RemoveRejectNotice(line);
  EXPECT_EQ(line.view(), "xyPLEASE TRY AGAIN(REJECTED)");
}

class ReadLinesTest : public testing::RunFixture {
 protected:
  void Open(const std::string& bytes, uint16_t flags = 0) {
    WriteFile("in.log", bytes);
    RunInputs in;
    in.flags = flags;
    run_ = std::make_unique<orikan::Run>(*env_, console_, in);
    run_->v.ignore_edition_no = flags & kIgnoreEditionNo;
    ASSERT_TRUE(run_->input_file.Open(*env_, Path("in.log"), OpenMode::kRead));
  }
  std::unique_ptr<orikan::Run> run_;
};

TEST_F(ReadLinesTest, ReadsCleansAndCounts) {
  Open("A\r\nB\bC\r\n");
  run_->ReadLines(1);
  EXPECT_EQ(run_->v.current_line.view(), "A");
  EXPECT_EQ(run_->v.line_counter, 2);
  run_->ReadLines(1);
  EXPECT_EQ(run_->v.current_line.view(), "C");
  EXPECT_FALSE(run_->v.end_of_input);
  run_->ReadLines(1);
  EXPECT_TRUE(run_->v.end_of_input);
  EXPECT_EQ(run_->v.current_line.view(), "C");
  EXPECT_EQ(run_->v.line_counter, 3);
}

TEST_F(ReadLinesTest, ReadingPastTheEndKeepsTheLastLine) {
  Open("one\r\ntwo\r\n");
  run_->ReadLines(5);
  EXPECT_TRUE(run_->v.end_of_input);
  EXPECT_EQ(run_->v.current_line.view(), "two");
  EXPECT_EQ(run_->v.line_counter, 3);
  run_->ReadLines(0);
  run_->ReadLines(-3);
  EXPECT_EQ(run_->v.line_counter, 3);
}

TEST_F(ReadLinesTest, CounterRewrittenInPlace) {
  Open("a\r\nb\r\n");
  console_.Write("label:      ");
  console_.SetCursor(12, console_.Row());
  run_->ReadLines(1);
  EXPECT_EQ(console_.Column(), 12);
  EXPECT_EQ(console_.screen().RowBytes(0).substr(0, 12), "label:     2");
}

TEST_F(ReadLinesTest, IgnoreEditionNoWritesNothing) {
  Open("a\r\nb\r\n", kIgnoreEditionNo);
  uint64_t before = console_.screen().version();
  run_->ReadLines(2);
  EXPECT_EQ(console_.screen().version(), before);
}

TEST_F(ReadLinesTest, WideCounterMovesBackByItsWidth) {
  // Once the count outgrows five columns the in-place update moves back by
  // the width last written, so the line stays readable.
  Open("a\r\nb\r\n");
  run_->v.line_counter = 99999;
  run_->v.scan_line_count = 100001;
  run_->StartProgressCount();
  run_->ReadLines(1);  // 100000
  run_->ReadLines(1);  // 100001
  // The sixth digit takes the space before "/"; later updates stay aligned.
  EXPECT_EQ(console_.screen().RowBytes(0).substr(0, 21),
            "100001/100001 lines  ");
  EXPECT_EQ(console_.Column(), 6);
}

TEST_F(ReadLinesTest, NextTabStopIsTheNextMultipleOfEight) {
  Open("");
  struct Row {
    int from, to;
  } rows[] = {{0, 8}, {18, 24}, {23, 24}, {24, 32}, {75, 79}, {79, 79}};
  for (const Row& r : rows) {
    console_.SetCursor(r.from, 3);
    run_->NextTabStop();
    EXPECT_EQ(console_.Column(), r.to) << r.from;
    EXPECT_EQ(console_.Row(), 3) << r.from;
  }
}

TEST_F(ReadLinesTest, ProgressLineStartedWithAWideCounter) {
  // A progress line printed when the count already has six digits puts the
  // cursor right after those six, and the updates rewrite them in place.
  Open("a\r\nb\r\n");
  run_->v.line_counter = 123456;
  run_->v.scan_line_count = 200000;
  run_->StartProgressCount();
  EXPECT_EQ(console_.Column(), 6);
  run_->ReadLines(1);
  EXPECT_EQ(console_.screen().RowBytes(0).substr(0, 21), "123457 /200000 lines ");
  EXPECT_EQ(console_.Column(), 6);
}

}  // namespace
}  // namespace orikan

namespace orikan {
namespace {

TEST(CounterFieldTest, LeavesTheScreenOfAWholeRewrite) {
  // Steps of one, jumps, repeats, growth past five digits, a cursor near
  // column 0: the stepped rewrite must leave what a whole rewrite leaves.
  const std::vector<int64_t> values = {1,     2,     3,      9,      10,
                                       10,    11,    99998,  99999,  100000,
                                       100001, 100001, 5,    6,      999999,
                                       1000000, 1000001};
  testing::TestConsole stepped, whole;
  for (testing::TestConsole* c : {&stepped, &whole}) {
    c->Write("label:");
    c->SetCursor(3, 0);  // closer to column 0 than the count is wide
  }
  CounterField field;
  int whole_width = 5;
  for (int64_t value : values) {
    field.Show(stepped, value);
    int back = whole.Column() - whole_width;
    whole.SetCursor(back < 0 ? 0 : back, whole.Row());
    CounterText text = FormatCounter(value, 5);
    whole.Write(text.view());
    whole_width = text.size;
    ASSERT_EQ(stepped.screen().RowBytes(0), whole.screen().RowBytes(0)) << value;
    ASSERT_EQ(stepped.Column(), whole.Column()) << value;
    ASSERT_EQ(field.width, whole_width) << value;
  }
}

// A front end that shows its screen at every clock read of a poll, and
// keeps what it showed.
class ShowingConsole : public ModelConsole {
 public:
  ShowingConsole() { pump_interval_ns_ = 0; }
  std::vector<std::string> shown;

 protected:
  void Pump() override { shown.push_back(screen().RowBytes(0)); }
};

// A count held back by CountingConsole: whatever the console is next used
// for sees the screen it would have seen had every count been written at
// once, and a console that does not allow waiting gets every count at once.
TEST(CountingConsoleTest, HeldCountIsWrittenBeforeTheConsoleIsUsed) {
  enum Op { kCount, kWrite, kCursor, kColumn, kRow, kPoll, kFlush, kSettle };
  struct Row {
    const char* what;
    std::vector<Op> ops;
  };
  const Row rows[] = {
      {"counts then a write", {kCount, kCount, kCount, kWrite}},
      {"counts then a cursor move", {kCount, kCount, kCursor, kCount, kWrite}},
      {"a column read", {kCount, kColumn, kCount, kCount, kRow, kWrite}},
      {"polls", {kCount, kPoll, kCount, kPoll, kPoll, kCount, kWrite}},
      {"a flush", {kCount, kCount, kFlush, kCount, kSettle}},
  };
  for (const Row& row : rows) {
    ModelConsole direct;
    ShowingConsole front;
    CountingConsole held(front);
    ASSERT_TRUE(held.CountsMayWait());
    for (Console* c : {static_cast<Console*>(&direct), static_cast<Console*>(&held)}) {
      c->Write("line:");
      c->SetCursor(29, 0);
    }
    CounterField direct_field, held_field;
    int64_t value = 99990;  // through the sixth digit
    int step = 0;
    for (Op op : row.ops) {
      ++step;
      switch (op) {
        case kCount:
          for (int i = 0; i < 7; ++i) {
            ++value;
            direct_field.Show(direct, value);
            held.ShowCountSoon(value, held_field);
          }
          continue;  // nothing compared: the count may be held
        case kWrite:
          direct.Write(" x");
          held.Write(" x");
          break;
        case kCursor:
          direct.SetCursor(direct.Column() + 2, 1);
          held.SetCursor(held.Column() + 2, 1);
          direct.SetCursor(direct.Column() - 2, 0);
          held.SetCursor(held.Column() - 2, 0);
          break;
        case kColumn:
          ASSERT_EQ(held.Column(), direct.Column()) << row.what;
          break;
        case kRow:
          ASSERT_EQ(held.Row(), direct.Row()) << row.what;
          break;
        case kPoll: {
          // A poll that shows the screen finds the count written; the polls
          // between them (made without a call to the front end) show
          // nothing.
          const size_t shown_before = front.shown.size();
          for (int i = 0; i < 130; ++i) {
            const size_t shown = front.shown.size();
            direct.PollKey();
            held.PollKey();
            if (front.shown.size() != shown) {
              ASSERT_EQ(front.shown.back(), direct.screen().RowBytes(0))
                  << row.what;
            }
          }
          ASSERT_GE(front.shown.size(), shown_before + 2) << row.what;
          continue;
        }
        case kFlush:
          direct.Flush();
          held.Flush();
          break;
        case kSettle:
          held.Settle();
          break;
      }
      ASSERT_EQ(front.screen().RowBytes(0), direct.screen().RowBytes(0))
          << row.what << " step " << step;
      ASSERT_EQ(front.Column(), direct.Column()) << row.what << " step " << step;
      ASSERT_EQ(held_field.width, direct_field.width) << row.what;
    }
  }
}

// The polls made without a call end at a wait: a key that came during it
// is taken by the next poll.
TEST(CountingConsoleTest, KeyOfAWaitIsTakenByTheNextPoll) {
  class KeyOnWait : public ModelConsole {
   protected:
    bool WaitForInput() override {
      PushKey('k');
      return true;
    }
  } front;
  CountingConsole held(front);
  EXPECT_EQ(held.PollKey(), 0);  // the first poll reads the clock
  EXPECT_EQ(held.PollKey(), 0);  // quiet
  held.WaitKey();
  EXPECT_EQ(held.PollKey(), 'k');
  EXPECT_EQ(held.PollKey(), 0);
}

TEST(CountingConsoleTest, HeldNoLongerThanItsStepBound) {
  ModelConsole direct, front;
  CountingConsole held(front);
  CounterField direct_field, held_field;
  for (int64_t value = 1; value <= 3 * CountingConsole::kMaxHeldSteps; ++value) {
    direct_field.Show(direct, value);
    held.ShowCountSoon(value, held_field);
    if (value % CountingConsole::kMaxHeldSteps == 0) {
      ASSERT_EQ(front.screen().RowBytes(0), direct.screen().RowBytes(0)) << value;
    }
  }
}

TEST(CountingConsoleTest, AConsoleThatCannotWaitGetsEveryCount) {
  testing::TestConsole direct, front;
  CountingConsole held(front);
  ASSERT_FALSE(held.CountsMayWait());
  CounterField direct_field, held_field;
  for (int64_t value = 1; value <= 20; ++value) {
    direct_field.Show(direct, value);
    held.ShowCountSoon(value, held_field);
    ASSERT_EQ(front.screen().RowBytes(0), direct.screen().RowBytes(0)) << value;
  }
}

}  // namespace
}  // namespace orikan
