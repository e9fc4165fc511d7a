// orikan-cli as a user runs it: options, exit codes, console on a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

struct CliResult {
  int status = -1;
  std::string out;
};

class CliTest : public testing::RunFixture {
 protected:
  // Run orikan-cli with `args` in the test directory, stdout to a pipe,
  // stdin from /dev/null, with a private config directory.
  CliResult Cli(const std::string& args) {
    std::string cmd = "cd '" + dir_ + "' && XDG_CONFIG_HOME='" + dir_ +
                      "cfg' '" ORIKAN_CLI "' " + args + " </dev/null 2>&1";
    CliResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
};

TEST_F(CliTest, UsageErrorsExitWith2) {
  for (const char* args : {"--bogus", "--flags 12", "--flags 10101", "-o",
                           "a.log ''", "--utf8-dir ''"}) {
    CliResult r = Cli(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find("orikan-cli: error: "), std::string::npos) << args;
  }
}

TEST_F(CliTest, HelpAndVersion) {
  EXPECT_EQ(Cli("--help").status, 0);
  EXPECT_NE(Cli("-h").out.find("Usage: orikan-cli"), std::string::npos);
  EXPECT_EQ(Cli("-V").status, 0);
}

TEST_F(CliTest, CompletedRunOnAPipe) {
  WriteLog({"plain traffic of the main menu area, long enough",
            "to keep main.log over one hundred bytes"});
  CliResult r = Cli("--no-wait van.log");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Exists("main.log"));
  EXPECT_TRUE(Exists("van.old"));
  // One console row per line, in UTF-8, ending with the final wait line.
  EXPECT_EQ(r.out.rfind("ORIKAN for Windows version 1.0", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n--- Hit any key ---\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, StopExitsWith1AndDefaultLogIsVanLog) {
  CliResult r = Cli("--no-wait");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[van.log] が見つかりません."), std::string::npos) << r.out;
}

TEST_F(CliTest, OptionsReachTheRun) {
  WriteLog({"plain traffic of the main menu area, long enough",
            "to keep main.log over one hundred bytes"});
  CliResult r = Cli("--no-wait --flags 000010 -t today.txt -o . van.log");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Exists("id.lst"));      // bit 4: mail ID listing
  EXPECT_TRUE(Exists("today.txt"));
}

TEST_F(CliTest, NoRawControlBytesReachTheOutput) {
  // A file name with an escape sequence is shown through the screen model.
  CliResult r = Cli("--no-wait $'\\033[31mred.log'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[31mred.log"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orikan
