// The run as a whole: the console it shows, the final wait, stops by key.
#include <gtest/gtest.h>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

class RunDriverTest : public testing::RunFixture {};

TEST_F(RunDriverTest, ConsoleShowsBannerProgressAndFinalWait) {
  WriteLog({"a line of traffic that is long enough", "and another one"});
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(console_.title(), "ORIKAN edit screen");
  std::vector<std::string> lines = console_.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "ORIKAN for Windows version 1.0    - pcｰvan log file master reformer -");
  EXPECT_EQ(lines[2], "");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "･ log file edition          3 /    3 lines"),
            lines.end())
      << console_.Text();
  EXPECT_EQ(lines.back(), "--- Hit any key ---");
  EXPECT_EQ(console_.waits(), 1);
}

TEST_F(RunDriverTest, TheWaitReturnsAndLeavesTheKeyTheStopEndsWithItsKind) {
  orikan::Run run(*env_, console_, RunInputs{});
  console_.QueueKey('x');
  run.WaitForKey();
  EXPECT_EQ(console_.waits(), 1);
  EXPECT_EQ(run.PollKey(), 'x');  // the key is still there for the next reader
  for (RunStop::Kind kind : {RunStop::kStopped, RunStop::kUserAbort}) {
    try {
      run.Stop(kind);
      ADD_FAILURE() << "the stop returned";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.kind, kind);
    }
  }
  EXPECT_EQ(console_.Lines(),
            (std::vector<std::string>{"--- Hit any key ---", "--- Hit any key ---",
                                      "--- Hit any key ---"}));
}

TEST_F(RunDriverTest, EscDuringMainPassTidiesAndKeepsTheLogName) {
  std::vector<std::string> many;
  std::string log;
  for (int i = 0; i < 200; ++i) log += "line number " + std::to_string(i) + "\r\n";
  WriteFile("van.log", log);
  // The SIG scan polls too; press Esc late enough to be in the main pass.
  console_.PressOnPoll(250, kKeyEsc);
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.stopped);
  EXPECT_EQ(r.kind, RunStop::kUserAbort);
  EXPECT_NE(r.console.find("orikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(Exists("van.log"));
  EXPECT_FALSE(Exists("van.old"));
  EXPECT_FALSE(Exists("mail.log"));    // tidied: under 100 bytes
  EXPECT_FALSE(Exists("olttmp.$$$"));
  ASSERT_TRUE(Exists("main.log"));
  std::string main_log = ReadFile("main.log");
  EXPECT_EQ(main_log.substr(main_log.size() - 4), "\r\n\r\n");  // footer written
}

TEST_F(RunDriverTest, StopKeepsEverythingWrittenToTodaysLog) {
  std::string log;
  for (int i = 0; i < 100; ++i) log += "line " + std::to_string(i) + "\r\n";
  WriteFile("van.log", log);
  console_.PressOnPoll(150, kKeyEsc);
  RunInputs in;
  in.today_log = Path("today.log");
  testing::RunResult r = Convert(in);
  ASSERT_EQ(r.kind, RunStop::kUserAbort);
  // main.log holds its header, the lines and the footer; today's log holds
  // the same lines, none lost in a buffer.
  std::string main_log = ReadUtf8("main.log");
  std::string today = ReadUtf8("today.log");
  ASSERT_GT(today.size(), 20u);
  EXPECT_EQ(main_log, Header() + today + "\n");
}

TEST_F(RunDriverTest, CtrlCStopsLikeEsc) {
  std::string log;
  for (int i = 0; i < 50; ++i) log += "line\r\n";
  WriteFile("van.log", log);
  console_.PressOnPoll(60, kKeyCtrlC);
  testing::RunResult r = Convert();
  ASSERT_TRUE(r.stopped);
  EXPECT_EQ(r.kind, RunStop::kUserAbort);
  EXPECT_TRUE(Exists("van.log"));
}

}  // namespace
}  // namespace orikan
