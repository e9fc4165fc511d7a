// Fault injection through the platform layer: a disk that fills up at any
// point of a run, a single failing write, and renames that fail. Whatever
// fails, the run ends with the run-time I/O error report, every file keeps
// what it held before plus what reached it, and the session log keeps its
// name and content.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/testlib/fault_env.h"
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sample_session.h"

namespace orikan::testing {
namespace {

// What earlier runs left: each file large enough (100 bytes or more) that
// the end-of-pass cleanup keeps it whatever this run adds.
std::string Earlier(std::string_view name) {
  std::string s = "earlier content of " + std::string(name) + "\r\n";
  while (s.size() < 120) s += "and more of the earlier run\r\n";
  return s;
}
const char* const kEarlierFiles[] = {"main.log", "mail.log", "olt.log",
                                     "oltb.log", "id.lst",   "TUSHIN.LOG",
                                     "van.old"};
// Files a stopped run may leave that a completed run removes.
const std::set<std::string> kTemporaryFiles = {"olttmp.$$$", "olttmp2.$$$",
                                               "$orklog$.log"};

using Files = std::map<std::string, std::string>;

class FaultInjectionTest : public RunFixture {
 protected:
  // Put the session log (with a fixed time stamp, so every run writes the
  // same separator line) and the earlier files into an empty directory.
  void Prepare(const std::string& log) {
    for (const auto& [name, content] : Snapshot()) {
      ::chmod(Path(name).c_str(), 0644);
      ::unlink(Path(name).c_str());
    }
    WriteFile("van.log", log);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("van.log").c_str(), times, 0), 0);
    for (const char* name : kEarlierFiles) WriteFile(name, Earlier(name));
    console_.Reset();
  }

  // Every regular file of the test directory with its content.
  Files Snapshot() const {
    Files files;
    DIR* d = ::opendir(dir_.c_str());
    if (d == nullptr) return files;
    while (const dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") files[name] = ReadFile(name);
    }
    ::closedir(d);
    return files;
  }

  RunResult ConvertWith(Env* env, const std::string& utf8_dir = "") {
    env_ = env;
    RunInputs inputs;
    inputs.flags = kListArticleIds | kListMailIds | kListOltIds;
    inputs.today_log = Path("today.log");
    inputs.utf8_dir = utf8_dir;
    RunResult result = Convert(inputs);
    env_ = DefaultEnv();
    return result;
  }

  // The files after a run that failed, against the files of the same run
  // without the fault (`full`) and the session log `log`.
  void ExpectSound(const Files& after, const Files& full,
                   const std::string& log) const {
    // The session log: in place and unchanged, with the old backup kept;
    // or, when the failure came after the backup step, under its backup
    // name.
    if (after.count("van.log")) {
      EXPECT_EQ(after.at("van.log"), log) << "the session log changed";
      ASSERT_TRUE(after.count("van.old")) << "the old backup is gone";
      EXPECT_EQ(after.at("van.old"), Earlier("van.old"));
    } else {
      ASSERT_TRUE(after.count("van.old")) << "the session log is gone";
      EXPECT_EQ(after.at("van.old"), log);
    }
    for (const auto& [name, content] : after) {
      if (name == "van.log" || name == "van.old") continue;
      std::string earlier = Earlier(name);
      bool had = false;
      for (const char* e : kEarlierFiles) had |= name == e;
      if (had) {
        EXPECT_EQ(content.substr(0, earlier.size()), earlier)
            << name << " lost what it held before the run";
      }
      auto it = full.find(name);
      if (it == full.end()) {
        EXPECT_TRUE(kTemporaryFiles.count(name)) << "unexpected file " << name;
        continue;
      }
      // What reached the file is the start of what the whole run writes:
      // nothing lost in the middle, nothing written twice.
      EXPECT_EQ(it->second.substr(0, content.size()), content)
          << name << " is not a prefix of its content after a whole run";
    }
    for (const char* e : kEarlierFiles) {
      if (std::string(e) != "van.old") {
        EXPECT_TRUE(after.count(e)) << e << " was deleted";
      }
    }
  }

  // One fault, set on a fresh FaultEnv by `arm`, met three times: without
  // threads, and with them (the code users run) twice. Every run is sound,
  // and the two with threads are alike, file for file and on the console.
  // (Work made ahead writes files without a name, which the counts leave
  // out: the writes counted differ from the run without threads after the
  // main pass, not from one run with threads to the next.)
  template <typename Arm>
  void ExpectSoundAndRepeatable(const std::string& log, const Files& full,
                                Arm arm) {
    Files first;
    std::string first_console;
    for (int round : {0, 1, 2}) {
      const bool threads = round > 0;
      SCOPED_TRACE(threads ? "with threads" : "without threads");
      Prepare(log);
      FaultEnv env(DefaultEnv(), threads);
      arm(env);
      RunResult failed = ConvertWith(&env);
      const Files after = Snapshot();
      if (threads && failed.completed) {
        // Fewer writes are counted with threads: the fault never came.
        EXPECT_TRUE(after == full) << "a completed run left other files";
      } else {
        ExpectIoErrorReport(failed, kIoWriteError);
        ExpectSound(after, full, log);
      }
      if (round == 1) {
        first = after;
        first_console = failed.console;
      } else if (round == 2) {
        EXPECT_TRUE(after == first) << "a repeat left other files";
        EXPECT_EQ(failed.console, first_console);
      }
    }
  }

  void ExpectIoErrorReport(const RunResult& r, int code) const {
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.kind, RunStop::kIoError);
    EXPECT_EQ(r.io_code, code);
    EXPECT_NE(r.console.find("Runtime error " + std::to_string(code) + " at "),
              std::string::npos)
        << r.console;
  }
};

// The same run without faults completes first and writes every kind of file,
// so that the sweeps meet writes to all of them; its files are the measure.
TEST_F(FaultInjectionTest, DiskFullAtEveryWriteCall) {
  const std::string log = SessionLog();
  Prepare(log);
  FaultEnv counting(DefaultEnv());
  RunResult r = ConvertWith(&counting);
  ASSERT_TRUE(r.completed) << r.console;
  const Files full = Snapshot();
  for (const char* name : {"main.log", "mail.log", "olt.log", "oltb.log",
                           "id.lst", "TUSHIN.LOG", "today.log"}) {
    ASSERT_TRUE(full.count(name)) << name;
    EXPECT_GT(full.at(name).size(), Earlier(name).size()) << name;
  }
  const int64_t calls = counting.write_calls();
  ASSERT_GT(calls, 5);

  for (int64_t n = 1; n <= calls; ++n) {
    for (bool keep_failing : {true, false}) {
      SCOPED_TRACE("write call " + std::to_string(n) +
                   (keep_failing ? ", disk stays full" : ", one failure"));
      ExpectSoundAndRepeatable(log, full, [&](FaultEnv& env) {
        env.FailWriteCall(n, keep_failing);
      });
    }
  }
}

TEST_F(FaultInjectionTest, DiskFullAtAnyByte) {
  const std::string log = SessionLog();
  Prepare(log);
  FaultEnv counting(DefaultEnv());
  ASSERT_TRUE(ConvertWith(&counting).completed);
  const Files full = Snapshot();
  const int64_t total = counting.bytes_written();
  ASSERT_GT(total, 1000);

  // About 150 points spread over the whole run, and its first bytes.
  for (int64_t limit = 0; limit < total; limit += limit < 8 ? 1 : total / 150) {
    SCOPED_TRACE("disk full after " + std::to_string(limit) + " bytes");
    ExpectSoundAndRepeatable(
        log, full, [&](FaultEnv& env) { env.FailAfterBytes(limit); });
  }
}

// Over-long lines make the long-line check write a rewritten copy first; a
// full disk there, or later, leaves the session log alone and no copy
// behind once the run is over.
TEST_F(FaultInjectionTest, DiskFullDuringTheLongLineCheck) {
  const std::string log = std::string(300, 'x') + "\r\n" + SessionLog() +
                          std::string(700, 'y') + "\r\n";
  Prepare(log);
  FaultEnv counting(DefaultEnv());
  ASSERT_TRUE(ConvertWith(&counting).completed) << console_.Text();
  const int64_t total = counting.bytes_written();
  for (int64_t limit : {int64_t{0}, int64_t{100}, int64_t{400}, total / 3,
                        total / 2, total - 10}) {
    SCOPED_TRACE("disk full after " + std::to_string(limit) + " bytes");
    Prepare(log);
    FaultEnv env(DefaultEnv());
    env.FailAfterBytes(limit);
    ExpectIoErrorReport(ConvertWith(&env), kIoWriteError);
    const Files after = Snapshot();
    if (after.count("van.log")) {
      EXPECT_EQ(after.at("van.log"), log);
      EXPECT_EQ(after.at("van.old"), Earlier("van.old"));
    } else {
      EXPECT_EQ(after.at("van.old"), log);
    }
  }
}

TEST_F(FaultInjectionTest, FailedRenameOfTheSessionLog) {
  const std::string log = SessionLog();
  for (bool long_lines : {false, true}) {
    SCOPED_TRACE(long_lines ? "with the long-line check" : "plain");
    const std::string input =
        long_lines ? std::string(400, 'z') + "\r\n" + log : log;
    Prepare(input);
    FaultEnv env(DefaultEnv());
    env.FailRename("van.old", kIoAccessDenied);
    RunResult r = ConvertWith(&env);
    ExpectIoErrorReport(r, kIoAccessDenied);
    const Files after = Snapshot();
    ASSERT_TRUE(after.count("van.log"));
    EXPECT_EQ(after.at("van.log"), input);
    EXPECT_EQ(after.at("van.old"), Earlier("van.old"));
    EXPECT_FALSE(after.count("$orklog$.log"));
  }
}

// The rename of the edited talk to olt.log (no olt.log yet) fails.
TEST_F(FaultInjectionTest, FailedRenameOfTheTalkFile) {
  const std::string log = SessionLog();
  Prepare(log);
  ::unlink(Path("olt.log").c_str());
  FaultEnv env(DefaultEnv());
  env.FailRename("olt.log", kIoAccessDenied);
  RunResult r = ConvertWith(&env);
  ExpectIoErrorReport(r, kIoAccessDenied);
  // The stop names the file whose rename failed, for the desktop's box.
  EXPECT_NE(r.io_file.find("olt"), std::string::npos) << r.io_file;
  // The run did not complete: the log keeps its name, so the next run
  // redoes the talks.
  EXPECT_EQ(ReadFile("van.log"), log);
  EXPECT_EQ(ReadFile("van.old"), Earlier("van.old"));
  EXPECT_FALSE(Exists("olt.log"));
}

// A question whether a file exists that the system cannot answer (EIO,
// EMFILE, ENOMEM on its open) is never taken for "absent": the setup's probe
// would empty an earlier id.lst, an append would become a create over an
// earlier file, and a skipped talk edition would lose the day's talks. The
// run stops with the I/O error instead, every file as sound as after any
// other failure.
TEST_F(FaultInjectionTest, FileThatCannotBeAskedAboutIsNeverTakenForAbsent) {
  const std::string log = SessionLog();
  Prepare(log);
  FaultEnv plain(DefaultEnv());
  ASSERT_TRUE(ConvertWith(&plain).completed) << console_.Text();
  const Files full = Snapshot();
  struct Row {
    const char* name;
    int skip;  // questions about it answered before the failing one
    const char* where;
  } rows[] = {
      {"van.log", 0, "the session log at setup"},
      {"id.lst", 0, "the setup's probe of id.lst"},
      {"main.log", 0, "the append to main.log"},
      {"TUSHIN.LOG", 0, "the append to a forum file"},
      {"oltb.log", 0, "the append to the plaza file"},
      {"olttmp.$$$", 0, "a leftover talk file"},
      {"olttmp.$$$", 1, "the small-file tidy"},
      {"olttmp.$$$", 2, "the talk edition's turn"},
  };
  for (const Row& row : rows) {
    for (bool threads : {false, true}) {
      SCOPED_TRACE(std::string(row.where) + (threads ? ", with threads" : ""));
      Prepare(log);
      FaultEnv env(DefaultEnv(), threads);
      env.FailProbe(row.name, kIoReadError, row.skip);
      RunResult r = ConvertWith(&env);
      ExpectIoErrorReport(r, kIoReadError);
      const Files after = Snapshot();
      ExpectSound(after, full, log);
      ASSERT_TRUE(after.count("van.log"));
      EXPECT_EQ(after.at("van.log"), log);
    }
  }
}

// A log with LF line ends whose open fails is not a log with CR: read as
// CR LF, it would land whole in main.log.
TEST_F(FaultInjectionTest, LfOnlyLogThatCannotBeOpenedIsNotReadAsCrLf) {
  std::string log;
  for (char c : SessionLog()) {
    if (c != '\r') log += c;
  }
  for (bool probe : {true, false}) {
    SCOPED_TRACE(probe ? "its first question fails" : "its first open fails");
    Prepare(log);
    FaultEnv env(DefaultEnv());
    if (probe) {
      env.FailProbe("van.log", kIoReadError);
    } else {
      env.FailOpen("van.log", kIoReadError);
    }
    RunResult r = ConvertWith(&env);
    ExpectIoErrorReport(r, kIoReadError);
    EXPECT_EQ(ReadFile("van.log"), log);
    EXPECT_EQ(ReadFile("van.old"), Earlier("van.old"));
    EXPECT_EQ(ReadFile("main.log"), Earlier("main.log"));
  }
}

// An Env over the real, threaded one that adds a line to the session log
// at the first open or sync ("sync " and the path) whose path holds a given
// text: a terminal program still capturing into the log.
class AppendingEnv : public ForwardingEnv {
 public:
  AppendingEnv(std::string log, std::string at)
      : log_(std::move(log)), at_(std::move(at)) {}
  std::unique_ptr<File> Open(std::string_view p, OpenMode m, int* e) override {
    At(p);
    return ForwardingEnv::Open(p, m, e);
  }
  bool Sync(std::string_view p, int* e) override {
    At("sync " + std::string(p));
    return ForwardingEnv::Sync(p, e);
  }
  bool appended() const { return appended_; }

 private:
  void At(std::string_view event) {
    if (appended_ || event.find(at_) == std::string_view::npos) return;
    appended_ = true;
    std::ofstream(log_, std::ios::binary | std::ios::app) << "APPENDED\r\n";
  }
  std::string log_, at_;
  bool appended_ = false;
};

TEST_F(FaultInjectionTest, LogThatChangedDuringTheRunKeepsItsName) {
  const std::string log = SessionLog();
  for (const char* at : {"olttmp.$$$", "olttmp2.$$$", "sync "}) {
    SCOPED_TRACE(std::string("a line added at ") + at);
    Prepare(log);
    AppendingEnv env(Path("van.log"), at);
    RunResult r = ConvertWith(&env);
    ASSERT_TRUE(env.appended());
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find("変換中に変更されました"), std::string::npos)
        << r.console;
    EXPECT_EQ(ReadFile("van.log"), log + "APPENDED\r\n");
    EXPECT_EQ(ReadFile("van.old"), Earlier("van.old"));
  }
}

// An output file removed (or moved away) while the run goes did not reach
// the disk through the run's sync: the run does not count as completed.
TEST_F(FaultInjectionTest, OutputFileGoneBeforeItsSyncIsAnIoError) {
  class RemovingEnv : public ForwardingEnv {
   public:
    explicit RemovingEnv(std::string victim) : victim_(std::move(victim)) {}
    std::unique_ptr<File> Open(std::string_view p, OpenMode m,
                               int* e) override {
      if (p.find("olttmp2.$$$") != std::string_view::npos)
        ::unlink(victim_.c_str());
      return ForwardingEnv::Open(p, m, e);
    }

   private:
    std::string victim_;
  };
  const std::string log = SessionLog();
  for (const char* name : {"main.log", "TUSHIN.LOG"}) {
    SCOPED_TRACE(name);
    Prepare(log);
    RemovingEnv env(Path(name));
    RunResult r = ConvertWith(&env);
    ExpectIoErrorReport(r, kIoFileNotFound);
    EXPECT_EQ(ReadFile("van.log"), log);
    EXPECT_EQ(ReadFile("van.old"), Earlier("van.old"));
  }
}

// orikan-cli turns the report into its exit code: today's log on a device
// that is always full.
// The UTF-8 copies come after the backup rename: a disk that fills while
// they are made stops the run with the log already under its backup name
// (so a second run cannot append it twice), leaves no temporary copy, and
// every copy is either the earlier one or a whole new one.
TEST_F(FaultInjectionTest, DiskFullWhileMakingUtf8Copies) {
  const std::string log = SessionLog();
  const std::string u = Path("u");
  ASSERT_EQ(::mkdir(u.c_str(), 0755), 0);
  const std::string earlier_copy = "an earlier copy\n";
  auto reset_copies = [&] {
    std::filesystem::remove_all(u);
    std::filesystem::create_directory(u);
    std::ofstream(u + "/main.log", std::ios::binary) << earlier_copy;
  };
  Prepare(log);
  FaultEnv plain(DefaultEnv());
  ASSERT_TRUE(ConvertWith(&plain).completed);
  Prepare(log);
  reset_copies();
  FaultEnv with_copies(DefaultEnv());
  ASSERT_TRUE(ConvertWith(&with_copies, u).completed);
  std::map<std::string, std::string> whole;
  for (const auto& entry : std::filesystem::directory_iterator(u)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    whole[entry.path().filename().string()] = bytes.str();
  }
  ASSERT_GE(whole.size(), 7u);
  const int64_t first = plain.write_calls() + 1;
  ASSERT_GT(with_copies.write_calls(), first);
  for (int64_t n = first; n <= with_copies.write_calls(); ++n) {
    SCOPED_TRACE("write call " + std::to_string(n));
    Prepare(log);
    reset_copies();
    FaultEnv fault(DefaultEnv());
    fault.FailWriteCall(n);
    RunResult r = ConvertWith(&fault, u);
    ExpectIoErrorReport(r, kIoWriteError);
    EXPECT_FALSE(Exists("van.log"));
    EXPECT_EQ(ReadFile("van.old"), log);
    for (const auto& entry : std::filesystem::directory_iterator(u)) {
      const std::string name = entry.path().filename().string();
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      ASSERT_TRUE(whole.count(name)) << "unexpected file u/" << name;
      if (name == "main.log" && bytes.str() == earlier_copy) continue;
      EXPECT_EQ(bytes.str(), whole[name]) << "u/" << name << " is partial";
    }
  }
}

TEST_F(FaultInjectionTest, CliExitsWithTheIoErrorCode) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string log = SessionLog();
  Prepare(log);
  const std::string command = "cd '" + dir_ +
                              "' && '" ORIKAN_CLI
                              "' --no-wait -t /dev/full van.log "
                              ">console.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // 3 for every run-time I/O error; the classic number is in the report.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The stop came before the session log was renamed.
  EXPECT_EQ(ReadFile("van.log"), log);
  EXPECT_EQ(ReadFile("van.old"), Earlier("van.old"));
  EXPECT_NE(ReadFile("console.txt").find("Runtime error 101 at "),
            std::string::npos);
  EXPECT_NE(ReadFile("stderr.txt").find("Runtime error 101 at "),
            std::string::npos);
}

}  // namespace
}  // namespace orikan::testing
