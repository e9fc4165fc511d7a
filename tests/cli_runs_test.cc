// orikan-cli over whole session logs: several logs in one call, UTF-8
// copies, logs saved with LF line ends, --keep-log, and what a script sees
// of a stop (exit status, standard error).
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::IconvUtf8;

using Files = std::map<std::string, std::string>;

// The bundled sample: mail, OLT talk and board, three forums.
const char* const kSample = ORIKAN_TEST_DATA "/../../examples/van.log";
// Every ID listing and a today's log.
const char* const kAll = "--no-wait --flags 000111 -t today.txt";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

class CliRunsTest : public testing::RunFixture {
 protected:
  // orikan-cli in `sub` of the test directory (made if needed), standard
  // output and standard error each to a file, no keyboard.
  Result Cli(const std::string& args, const std::string& sub = "") {
    const std::string where = dir_ + sub;
    ::mkdir(where.c_str(), 0755);
    const std::string cmd = "cd '" + where + "' && XDG_CONFIG_HOME='" + dir_ +
                            "cfg' '" ORIKAN_CLI "' " + args +
                            " </dev/null >'" + dir_ + "out.txt' 2>'" + dir_ +
                            "err.txt'";
    const int st = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir_ + "out.txt");
    r.err = Slurp(dir_ + "err.txt");
    return r;
  }

  // Every regular file directly in `sub` with its content.
  Files Snapshot(const std::string& sub) const {
    Files files;
    const std::string where = dir_ + sub;
    DIR* d = ::opendir(where.c_str());
    if (!d) return files;
    while (dirent* e = ::readdir(d)) {
      const std::string path = where + "/" + e->d_name;
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        files[e->d_name] = Slurp(path);
    }
    ::closedir(d);
    return files;
  }

  // A session log in `sub` with a fixed time stamp, so two folders given
  // the same log write the same separator lines.
  void PutLog(const std::string& sub, const std::string& name,
              const std::string& bytes) {
    ::mkdir((dir_ + sub).c_str(), 0755);
    const std::string path = dir_ + sub + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

// Every file of a run with every ID listing and a today's log gets exactly
// one copy, equal to iconv's conversion; a second run's copies are the
// whole appended files.
TEST_F(CliRunsTest, Utf8CopiesOfEveryFileWritten) {
  const std::string sample = Slurp(kSample);
  ASSERT_FALSE(sample.empty());
  for (int run = 1; run <= 2; ++run) {
    PutLog("w", "van.log", sample);
    ::mkdir((dir_ + "w/u").c_str(), 0755);
    Result r = Cli(std::string(kAll) + " --utf8-dir u van.log", "w");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Files written = Snapshot("w");
    Files copies = Snapshot("w/u");
    // The run's files: everything in the folder but the log's backup and
    // the console capture.
    written.erase("van.old");
    for (const char* f : {"main.log", "mail.log", "olt.log", "oltb.log",
                          "id.lst", "today.txt", "BBS.LOG", "GAME.LOG",
                          "TUSHIN.LOG"})
      EXPECT_EQ(written.count(f), 1u) << f << " (run " << run << ")";
    ASSERT_EQ(copies.size(), written.size()) << "run " << run;
    for (const auto& [name, bytes] : written) {
      ASSERT_EQ(copies.count(name), 1u) << name;
      EXPECT_EQ(copies[name], IconvUtf8(dir_ + "w/" + name))
          << name << " (run " << run << ")";
    }
    EXPECT_NE(r.out.find("UTF-8 copies      9 files"), std::string::npos)
        << r.out;
  }
  // The second run appended: the copy holds both runs' separators.
  const std::string copy = Slurp(dir_ + "w/u/main.log");
  EXPECT_NE(copy.find("*---"), copy.rfind("*---"));
}

// A pair the table lacks becomes 〓, any other byte that does not decode
// U+FFFD; the rest of the line is kept.
TEST_F(CliRunsTest, Utf8CopiesOfUndecodableBytes) {
  const std::string line = std::string("main menu traffic ") + "\x85\x40" +
                           " and " + "\x80" + " and " + "\xFD" + " end" +
                           " padded to pass one hundred bytes";
  PutLog("w", "van.log", line + "\r\n" + line + "\r\n");
  ::mkdir((dir_ + "w/u").c_str(), 0755);
  Result r = Cli("--no-wait --utf8-dir u van.log", "w");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string copy = Slurp(dir_ + "w/u/main.log");
  const std::string expected_line =
      "main menu traffic \u3013 and \uFFFD and \uFFFD end padded to pass one "
      "hundred bytes\n";
  EXPECT_NE(copy.find(expected_line + expected_line), std::string::npos)
      << copy;
  EXPECT_EQ(copy.find('\r'), std::string::npos);
}

// A UTF-8 folder that cannot take the copies is refused before anything is
// written; so is the output folder itself.
TEST_F(CliRunsTest, Utf8DirectoryRefusedBeforeTheRun) {
  const std::string sample = Slurp(kSample);
  for (const char* dir : {"missing", ".", "./"}) {
    PutLog("w", "van.log", sample);
    Result r = Cli(std::string("--no-wait --utf8-dir ") + dir + " van.log",
                   "w");
    EXPECT_EQ(r.status, 1) << dir;
    EXPECT_NE(r.err.find("無効なＰＡＴＨ指定です - "), std::string::npos)
        << dir << r.err;
    Files files = Snapshot("w");
    EXPECT_EQ(files.size(), 1u) << dir;  // the log alone, untouched
    EXPECT_EQ(files["van.log"], sample) << dir;
  }
}

// A copy never replaces the session log: here a kept log named main.log in
// the UTF-8 folder, while main.log of the output folder is copied.
TEST_F(CliRunsTest, Utf8CopyNeverReplacesTheSessionLog) {
  const std::string sample = Slurp(kSample);
  PutLog("w", "main.log", sample);
  ::mkdir((dir_ + "w/out").c_str(), 0755);
  Result r = Cli("--no-wait --keep-log -o out --utf8-dir . main.log", "w");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orikan-cli: [./main.log] は無効なファイル名です。\n");
  EXPECT_EQ(Slurp(dir_ + "w/main.log"), sample);
  EXPECT_GT(Slurp(dir_ + "w/out/main.log").size(), 100u);
}

// Two logs in one call leave exactly what two calls leave, but for today's
// log: the call's holds both runs' lines, in order, as the two calls' today's
// logs joined. The console names each log with its place before its run; a
// call of one log names none.
TEST_F(CliRunsTest, SeveralLogsAsSeparateCalls) {
  const std::string a = Slurp(kSample);
  const std::string b = testing::SjisLines(
      {"another session, only main-menu traffic in it",
       "enough of it to keep main.log over one hundred bytes"});
  PutLog("one", "a.log", a);
  PutLog("one", "b.log", b);
  PutLog("two", "a.log", a);
  PutLog("two", "b.log", b);
  // An earlier today's log is emptied by the call's first run only.
  PutLog("one", "today.txt", "an earlier call's lines\r\n");
  const Result both = Cli(std::string(kAll) + " a.log b.log", "one");
  ASSERT_EQ(both.status, 0) << both.out << both.err;
  const char* const kListings = "--no-wait --flags 000111 ";
  const Result alone =
      Cli(std::string(kListings) + "-t today-a.txt a.log", "two");
  ASSERT_EQ(alone.status, 0);
  ASSERT_EQ(Cli(std::string(kListings) + "-t today-b.txt b.log", "two").status,
            0);
  Files one = Snapshot("one");
  Files two = Snapshot("two");
  ASSERT_GT(two["today-a.txt"].size(), 0u);
  ASSERT_GT(two["today-b.txt"].size(), 0u);
  EXPECT_EQ(one["today.txt"], two["today-a.txt"] + two["today-b.txt"]);
  one.erase("today.txt");
  two.erase("today-a.txt");
  two.erase("today-b.txt");
  EXPECT_EQ(one, two);
  EXPECT_EQ(one.count("a.old") + one.count("b.old"), 2u);

  EXPECT_EQ(both.out.rfind("･ session log 1/2: a.log\nORIKAN for Windows", 0),
            0u)
      << both.out;
  const size_t second =
      both.out.find("--- Hit any key ---\n･ session log 2/2: b.log\n"
                    "ORIKAN for Windows");
  EXPECT_NE(second, std::string::npos) << both.out;
  EXPECT_EQ(both.out.find("･ session log", second + 30), std::string::npos);
  EXPECT_EQ(alone.out.find("･ session log"), std::string::npos) << alone.out;
}

// With no log named, van.log is read, or else the one name that differs
// from it only in case; two such names leave van.log, which is missing.
TEST_F(CliRunsTest, DefaultLogInAnyCase) {
  const std::string sample = Slurp(kSample);
  PutLog("dos", "VAN.LOG", sample);
  Result dos = Cli("--no-wait", "dos");
  EXPECT_EQ(dos.status, 0) << dos.out << dos.err;
  Files files = Snapshot("dos");
  EXPECT_EQ(files["VAN.old"], sample);
  EXPECT_EQ(files.count("VAN.LOG"), 0u);
  EXPECT_GT(files["main.log"].size(), 100u);

  PutLog("both", "van.log", sample);
  PutLog("both", "VAN.LOG", sample);
  ASSERT_EQ(Cli("--no-wait", "both").status, 0);
  files = Snapshot("both");
  EXPECT_EQ(files["van.old"], sample);
  EXPECT_EQ(files["VAN.LOG"], sample);

  PutLog("two", "VAN.LOG", sample);
  PutLog("two", "Van.Log", sample);
  Result two = Cli("--no-wait", "two");
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "orikan-cli: [van.log] が見つかりません.\n");
  EXPECT_EQ(Snapshot("two").size(), 2u);
}

// A stop ends the call with its status; the logs after it stay untouched.
TEST_F(CliRunsTest, StopLeavesLaterLogsUntouched) {
  const std::string sample = Slurp(kSample);
  PutLog("w", "a.log", sample);
  PutLog("w", "c.log", sample);
  Result r = Cli("--no-wait a.log missing.log c.log", "w");
  EXPECT_EQ(r.status, 1);
  // The stopped run is named before its message; the next is never begun.
  EXPECT_NE(r.out.find("･ session log 2/3: missing.log\n"
                       "[missing.log] が見つかりません."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("3/3"), std::string::npos) << r.out;
  Files files = Snapshot("w");
  EXPECT_EQ(files.count("a.log"), 0u);
  EXPECT_EQ(files["a.old"], sample);
  EXPECT_EQ(files["c.log"], sample);
  EXPECT_EQ(files.count("c.old"), 0u);
  EXPECT_EQ(r.err, "orikan-cli: [missing.log] が見つかりません.\n");
}

// A log with every CR LF turned into LF gives the same files, with a notice
// on the console; the long-line check and every ID listing read it alike.
TEST_F(CliRunsTest, LfLineEndsReadAsCrLf) {
  std::string sample = Slurp(kSample);
  // An over-long line sends the main pass to the long-line check's copy.
  sample += std::string(300, 'x') + "\r\n";
  std::string lf;
  for (size_t i = 0; i < sample.size(); ++i)
    if (!(sample[i] == '\r' && i + 1 < sample.size() && sample[i + 1] == '\n'))
      lf += sample[i];
  ASSERT_EQ(lf.find('\r'), std::string::npos);
  PutLog("crlf", "van.log", sample);
  PutLog("lf", "van.log", lf);
  Result crlf = Cli(std::string(kAll) + " van.log", "crlf");
  Result lf_run = Cli(std::string(kAll) + " van.log", "lf");
  ASSERT_EQ(crlf.status, 0) << crlf.out;
  ASSERT_EQ(lf_run.status, 0) << lf_run.out;
  Files a = Snapshot("crlf");
  Files b = Snapshot("lf");
  a.erase("van.old");
  EXPECT_EQ(b["van.old"], lf);  // the log itself is never rewritten
  b.erase("van.old");
  EXPECT_EQ(a, b);
  EXPECT_GT(a["id.lst"].size(), 0u);
  const char* notice = "･ 改行が LF だけのログです: LF を行末として読みます.";
  EXPECT_NE(lf_run.out.find(notice), std::string::npos) << lf_run.out;
  EXPECT_EQ(crlf.out.find(notice), std::string::npos);
}

// Any CR at all keeps the line model: an LF alone is then data.
TEST_F(CliRunsTest, OneCrKeepsTheLineModel) {
  PutLog("w", "van.log",
         "first line\nstill the first line, long enough for main.log\r"
         "second line\n");
  Result r = Cli("--no-wait van.log", "w");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string main_log = Slurp(dir_ + "w/main.log");
  EXPECT_NE(main_log.find("first line\nstill the first line, long enough for "
                          "main.log\r\n"),
            std::string::npos)
      << main_log;
  EXPECT_EQ(r.out.find("LF だけ"), std::string::npos);
}

// --keep-log: the log keeps its name and bytes, no backup is written, and
// every other file is a normal run's, the ID listings and the long-line
// check included.
TEST_F(CliRunsTest, KeepLog) {
  std::string sample = Slurp(kSample) + std::string(300, 'y') + "\r\n";
  PutLog("kept", "van.log", sample);
  PutLog("normal", "van.log", sample);
  ASSERT_EQ(Cli(std::string(kAll) + " --keep-log van.log", "kept").status, 0);
  ASSERT_EQ(Cli(std::string(kAll) + " van.log", "normal").status, 0);
  Files kept = Snapshot("kept");
  Files normal = Snapshot("normal");
  EXPECT_EQ(kept["van.log"], sample);
  EXPECT_EQ(kept.count("van.old"), 0u);
  EXPECT_EQ(kept.count("$orklog$.log"), 0u);
  EXPECT_EQ(normal["van.old"], sample);
  kept.erase("van.log");
  normal.erase("van.old");
  EXPECT_EQ(kept, normal);
  EXPECT_GT(kept["id.lst"].size(), 0u);
}

// What a script sees: the stop's reason on standard error when standard
// output is no terminal, and the exit status.
TEST_F(CliRunsTest, ExitStatusAndStandardError) {
  Result missing = Cli("--no-wait missing.log");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "orikan-cli: [missing.log] が見つかりません.\n");

  Result usage = Cli("--no-such-option");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.rfind("orikan-cli: error: ", 0), 0u) << usage.err;
}

// A name in a message reads as it was typed, whichever message names it: on
// standard error as its own bytes, on the console as its nearest Shift-JIS
// text, where ロ and グ are themselves and é (which CP932 lacks) is "?".
TEST_F(CliRunsTest, NamesInMessagesReadAsTyped) {
  const std::string typed = "caf\u00E9-\u30ED\u30B0";
  const std::string shown = "caf?-\u30ED\u30B0";
  // "@" stands for the name, in the arguments and in the message.
  struct Row {
    const char* args;
    const char* message;
    bool named_log = false;  // a session log "@.log" is there
  } rows[] = {
      {"'@.log'", "[@.log] が見つかりません."},
      {"'@.log' van.log", "[@.log] が見つかりません."},  // named 1/2 first
      {"-o '@/x' van.log", "無効なＰＡＴＨ指定です - @/x/"},
      {"-o '@' van.log", "@/main.logがアクセスできません.orikanの実行を中断します."},
      {"-t '@/x/t.txt' van.log", "cannot open @/x/t.txt"},
      {"-t '@.log' '@.log'", "[@.log] は無効なファイル名です。", true},
      {"--utf8-dir '@/x' van.log", "無効なＰＡＴＨ指定です - @/x"},
  };
  auto with = [](std::string text, const std::string& name) {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
      text.replace(at, 1, name);
    return text;
  };
  const std::string log = testing::SjisLines(
      {"a session with main-menu traffic only, long enough",
       "to keep main.log over one hundred bytes"});
  int n = 0;
  for (const Row& row : rows) {
    const std::string sub = "r" + std::to_string(++n);
    PutLog(sub, "van.log", log);
    if (row.named_log) PutLog(sub, typed + ".log", log);
    // An output folder whose main.log is read-only.
    ::mkdir((dir_ + sub + "/" + typed).c_str(), 0755);
    PutLog(sub + "/" + typed, "main.log", "");
    ::chmod((dir_ + sub + "/" + typed + "/main.log").c_str(), 0444);
    Result r = Cli("--no-wait " + with(row.args, typed), sub);
    EXPECT_EQ(r.status, 1) << row.args;
    EXPECT_EQ(r.err, "orikan-cli: " + with(row.message, typed) + "\n")
        << row.args;
    EXPECT_NE(r.out.find(with(row.message, shown) + "\n"), std::string::npos)
        << row.args << "\n" << r.out;
    EXPECT_EQ(r.out.find(typed), std::string::npos) << row.args;
  }
}

// On a real terminal (a tmux pane) with standard output sent to a file, the
// keyboard still stops the run: Esc, typed while the program starts up.
TEST_F(CliRunsTest, EscStopsARunWithOutputToAFile) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no tmux";
  const std::string sample = Slurp(kSample);
  PutLog("w", "van.log", sample);
  const std::string w = dir_ + "w";
  std::ofstream(w + "/run.sh")
      << "cd '" << w << "' && sleep 1 && '" ORIKAN_CLI
         "' van.log >out.txt 2>err.txt; echo $? >rc.txt\n";
  const std::string tmux =
      "tmux -L orikan-test-" + std::to_string(::getpid()) + " -f /dev/null ";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 25 'sh " + w +
                         "/run.sh'").c_str()),
            0);
  EXPECT_EQ(std::system((tmux + "send-keys Escape").c_str()), 0);
  std::string rc;
  for (int i = 0; i < 200 && rc.empty(); ++i) {
    ::usleep(50'000);
    rc = Slurp(w + "/rc.txt");
  }
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  EXPECT_EQ(rc, "130\n");
  Files files = Snapshot("w");
  EXPECT_EQ(files["van.log"], sample);
  EXPECT_EQ(files.count("van.old"), 0u);
  EXPECT_NE(files["out.txt"].find("orikanの実行を中断します."),
            std::string::npos)
      << files["out.txt"];
  EXPECT_EQ(files["err.txt"], "orikan-cli: orikanの実行を中断します.\n");
}

}  // namespace
}  // namespace orikan
