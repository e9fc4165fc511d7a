// Nothing is lost when a run is cut short: the session log keeps its name
// until a completed run has put everything on the disk, what would fail at
// the end is refused before anything is written, one run at a time per
// output folder, temporary files never through a link, and signals stop a
// run as Ctrl-C does.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/testlib/fault_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sample_session.h"
#include "tests/testlib/sjis.h"

extern char** environ;

namespace orikan::testing {
namespace {

using Files = std::map<std::string, std::string>;

constexpr uint16_t kAllListings = kListArticleIds | kListMailIds | kListOltIds;

// The sample session with a line over 255 bytes before its logout, so the
// long-line check makes its rewritten copy too.
std::string SessionWithLongLine() {
  std::string log = SessionLog();
  const std::string logout = Sjis("ご利用ありがとうございました");
  const size_t at = log.find(logout);
  return log.substr(0, at) + std::string(300, 'x') + "\r\n" + log.substr(at);
}

Files Snapshot(const std::string& dir) {
  Files files;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string content;
    if (FILE* f = std::fopen((dir + name).c_str(), "rb")) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
      std::fclose(f);
    }
    files[name] = content;
  }
  ::closedir(d);
  return files;
}

class CrashSafetyTest : public RunFixture {
 protected:
  // The session log with a fixed time stamp, so reruns write the same
  // separator line.
  void PutLog(const std::string& log, std::string_view name = "van.log") {
    WriteFile(name, log);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
  RunInputs AllOn() {
    RunInputs inputs;
    inputs.flags = kAllListings;
    inputs.today_log = Path("today.log");
    return inputs;
  }
};

// ----- links planted at the run's temporary names -----

TEST_F(CrashSafetyTest, LinksAtTemporaryNamesAreNeverFollowed) {
  enum Kind { kSymlink, kDangling, kHardLink };
  struct Case {
    const char* name;
    Kind kind;  // kDangling: a symbolic link to a file that does not exist
  };
  const Case cases[] = {
      {"$$$$$$$$.$$$", kSymlink}, {"$$$$$$$$.$$$", kDangling},
      {"$$$$$$$$.$$$", kHardLink}, {"olttmp.$$$", kSymlink},
      {"olttmp.$$$", kDangling},   {"olttmp.$$$", kHardLink},
      {"olttmp2.$$$", kSymlink},   {"olttmp2.$$$", kDangling},
      {"olttmp2.$$$", kHardLink},  {"$orklog$.log", kSymlink},
      {"$orklog$.log", kDangling}, {"$orklog$.log", kHardLink},
  };
  for (const Case& c : cases) {
    const bool dangling = c.kind == kDangling;
    SCOPED_TRACE(std::string(c.name) + (dangling       ? " (dangling)"
                                        : c.kind == kHardLink ? " (hard link)"
                                                              : ""));
    const std::string out = "out" + std::to_string(&c - cases) + "/";
    ASSERT_EQ(::mkdir(Path(out).c_str(), 0755), 0);
    const std::string target = Path(out.substr(0, out.size() - 1) + ".outside");
    if (!dangling) WriteFile(target.substr(dir_.size()), "keep me\r\n");
    if (c.kind == kHardLink) {
      ASSERT_EQ(::link(target.c_str(), Path(out + c.name).c_str()), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), Path(out + c.name).c_str()), 0);
    }
    PutLog(SessionWithLongLine());
    console_.Reset();
    RunInputs inputs;
    inputs.output_path = Path(out);
    ASSERT_TRUE(Convert(inputs).completed) << console_.Text();
    if (dangling) {
      EXPECT_FALSE(Exists(target.substr(dir_.size()))) << "created through a link";
    } else {
      EXPECT_EQ(ReadFile(target.substr(dir_.size())), "keep me\r\n");
    }
    struct stat st;
    EXPECT_FALSE(::lstat(Path(out + c.name).c_str(), &st) == 0 &&
                 S_ISLNK(st.st_mode))
        << "the link is still there";
    EXPECT_TRUE(Exists(out + "main.log"));
    ::unlink(Path("van.old").c_str());
  }
}

// ----- what would fail at the end is refused first -----

TEST_F(CrashSafetyTest, UnusableBackupNameOrOwnForumFileRefusedBeforeWriting) {
  struct Case {
    const char* what;
    const char* log_name;
    const char* message;  // expected on the console, after the path
  };
  const Case cases[] = {
      {"read-only backup", "van.log", "がアクセスできません.orikanの実行を中断します."},
      {"directory as backup", "van.log", "がアクセスできません.orikanの実行を中断します."},
      {"log is its own forum file", "TUSHIN.LOG", "] は無効なファイル名です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, content] : Snapshot(dir_)) {
      ::chmod(Path(name).c_str(), 0755);
      ::rmdir(Path(name).c_str());
      ::unlink(Path(name).c_str());
    }
    const std::string log = SessionLog();
    PutLog(log, c.log_name);
    if (std::string(c.what) == "read-only backup") {
      WriteFile("van.old", "an earlier backup\r\n");
      ::chmod(Path("van.old").c_str(), 0444);
    } else if (std::string(c.what) == "directory as backup") {
      ASSERT_EQ(::mkdir(Path("van.old").c_str(), 0755), 0);
    }
    const Files before = Snapshot(dir_);
    console_.Reset();
    RunInputs inputs = AllOn();
    inputs.log_file = Path(c.log_name);
    RunResult r = Convert(inputs);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    // Nothing written: only today's log, created empty at setup, is new.
    Files after = Snapshot(dir_);
    EXPECT_EQ(after.count("today.log") ? after.at("today.log") : "x", "");
    after.erase("today.log");
    EXPECT_EQ(after, before);
  }
}

// Every output file the run will create or append to is checked before any
// is written: one that cannot be opened so stops the run at once, instead
// of after the main pass (when every retry would append the pass again).
TEST_F(CrashSafetyTest, OutputFilesThatCannotBeWrittenRefusedBeforeWriting) {
  enum Kind { kDanglingIntoMissingFolder, kReadOnly, kDirectory };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"olt.log", kDanglingIntoMissingFolder}, {"olt.log", kReadOnly},
      {"olt.log", kDirectory},                 {"oltb.log", kDanglingIntoMissingFolder},
      {"oltb.log", kReadOnly},                 {"mail.log", kDanglingIntoMissingFolder},
      {"main.log", kReadOnly},                 {"id.lst", kDanglingIntoMissingFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    for (const auto& [name, content] : Snapshot(dir_)) {
      ::chmod(Path(name).c_str(), 0755);
      ::rmdir(Path(name).c_str());
      ::unlink(Path(name).c_str());
    }
    PutLog(SessionLog());
    if (std::string(c.name) != "main.log") WriteFile("main.log", "earlier\r\n");
    switch (c.kind) {
      case kDanglingIntoMissingFolder:
        ASSERT_EQ(::symlink("missing/x.log", Path(c.name).c_str()), 0);
        break;
      case kReadOnly:
        WriteFile(c.name, "earlier\r\n");
        ASSERT_EQ(::chmod(Path(c.name).c_str(), 0444), 0);
        break;
      case kDirectory:
        ASSERT_EQ(::mkdir(Path(c.name).c_str(), 0755), 0);
        break;
    }
    const Files before = Snapshot(dir_);
    console_.Reset();
    RunResult r = Convert(AllOn());
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find(c.name), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("log file edition"), std::string::npos)
        << r.console;
    // Nothing written: only today's log, created empty at setup, is new.
    Files after = Snapshot(dir_);
    EXPECT_EQ(after.count("today.log") ? after.at("today.log") : "x", "");
    after.erase("today.log");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Exists("missing"));
  }
}

// A log named like the temporary file of the UTF-8 copies or of the HTML
// archive is never deleted or written: it is one of the run's own names.
TEST_F(CrashSafetyTest, LogAtTheUtf8OrHtmlTemporaryNameIsRefused) {
  for (bool html : {false, true}) {
    SCOPED_TRACE(html ? "HTML folder" : "UTF-8 folder");
    const std::string folder = html ? "site" : "u8";
    const std::string log = folder + (html ? "/$html$.$$$" : "/$utf8$.$$$");
    ::mkdir(Path(folder).c_str(), 0755);
    PutLog(SessionLog(), log);
    console_.Reset();
    RunInputs inputs;
    inputs.log_file = Path(log);
    (html ? inputs.html_dir : inputs.utf8_dir) = Path(folder);
    RunResult r = Convert(inputs);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find("] は無効なファイル名です。"), std::string::npos)
        << r.console;
    EXPECT_EQ(ReadFile(log), SessionLog());
    EXPECT_FALSE(Exists("main.log"));
  }
}

// One run at a time makes UTF-8 copies in a folder, one writes an HTML
// archive in a folder, and one writes a today's log: a second is refused
// before it writes anything.
TEST_F(CrashSafetyTest, BusyFolderOrTodaysLogIsRefusedBeforeWriting) {
  ASSERT_EQ(::mkdir(Path("u8").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("site").c_str(), 0755), 0);
  for (const char* busy : {"u8", "site", "today.log"}) {
    SCOPED_TRACE(busy);
    const bool today = std::string(busy) == "today.log";
    PutLog(SessionLog());
    WriteFile("today.log", "the other run's lines\r\n");
    const Files before = Snapshot(dir_);
    std::unique_ptr<DirLock> other;
    ASSERT_EQ(today ? env_->LockFile(Path(busy), &other)
                    : env_->LockDirectory(Path(busy), &other),
              LockResult::kHeld);
    console_.Reset();
    RunInputs inputs = AllOn();
    inputs.utf8_dir = Path("u8");
    inputs.html_dir = Path("site");
    RunResult r = Convert(inputs);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find("出力先は別のorikanが使用中です - "),
              std::string::npos)
        << r.console;
    EXPECT_EQ(Snapshot(dir_), before);
    EXPECT_TRUE(Snapshot(Path("u8/")).empty());
    EXPECT_TRUE(Snapshot(Path("site/")).empty());
  }
}

// ----- a stop leaves output files only -----

// Esc at every poll in turn (a stop during the pre-passes, the main pass or
// the after-pass): the work files the run made are gone, the log keeps its
// name, and an earlier small forum file the run never reached stays.
TEST_F(CrashSafetyTest, EveryStopRemovesTheWorkFilesItMade) {
  const std::string log = SessionWithLongLine();
  PutLog(log);
  ASSERT_TRUE(Convert(AllOn()).completed) << console_.Text();
  const long polls = console_.polls();
  ASSERT_GT(polls, 10);
  for (long n = 1; n <= polls; ++n) {
    SCOPED_TRACE("Esc at poll " + std::to_string(n));
    for (const auto& [name, content] : Snapshot(dir_)) ::unlink(Path(name).c_str());
    PutLog(log);
    WriteFile("TUSHIN.LOG", "small\r\n");
    console_.Reset();
    console_.PressOnPoll(n, 27);
    RunResult r = Convert(AllOn());
    if (r.completed) continue;
    EXPECT_EQ(r.kind, RunStop::kUserAbort);
    const Files after = Snapshot(dir_);
    for (const char* work : {"olttmp.$$$", "olttmp2.$$$", "$orklog$.log",
                             "$$$$$$$$.$$$", "$idlist$.$$$"}) {
      EXPECT_FALSE(after.count(work)) << work << " left by the stop";
    }
    ASSERT_TRUE(after.count("van.log"));
    EXPECT_EQ(after.at("van.log"), log);
    ASSERT_TRUE(after.count("TUSHIN.LOG"));
    EXPECT_EQ(after.at("TUSHIN.LOG").substr(0, 7), "small\r\n");
  }
}

// ----- UTF-8 copies that heal -----

// A copy lost to a crash or cut short is made again by the next run with
// the same folder, also when that run does not write its file; copies that
// are up to date are left as they are.
TEST_F(CrashSafetyTest, LostAndCutCopiesAreRemadeByTheNextRun) {
  ASSERT_EQ(::mkdir(Path("u8").c_str(), 0755), 0);
  PutLog(SessionLog());
  RunInputs inputs = AllOn();
  inputs.utf8_dir = Path("u8");
  ASSERT_TRUE(Convert(inputs).completed) << console_.Text();
  for (const char* name : {"TUSHIN.LOG", "oltb.log", "main.log"})
    ASSERT_EQ(ReadFile(std::string("u8/") + name), ReadUtf8(name)) << name;
  ::unlink(Path("u8/TUSHIN.LOG").c_str());
  ASSERT_EQ(::truncate(Path("u8/oltb.log").c_str(), 10), 0);
  // A log that visits neither the forum nor the plaza.
  WriteLog({"PC-VAN  ＮＥＣ パソコン通信サービス", "ご利用ありがとうございました"});
  console_.Reset();
  inputs.today_log.clear();
  inputs.flags = 0;
  ASSERT_TRUE(Convert(inputs).completed) << console_.Text();
  for (const char* name : {"TUSHIN.LOG", "oltb.log", "main.log", "olt.log",
                           "mail.log", "id.lst"}) {
    EXPECT_EQ(ReadFile(std::string("u8/") + name), ReadUtf8(name)) << name;
  }
  EXPECT_FALSE(Exists("u8/$utf8$.$$$"));
  // Nothing lost, nothing cut: a third run copies only what it wrote.
  const std::string untouched = Path("u8/TUSHIN.LOG");
  struct stat before;
  ASSERT_EQ(::stat(untouched.c_str(), &before), 0);
  WriteLog({"PC-VAN  ＮＥＣ パソコン通信サービス", "ご利用ありがとうございました"});
  console_.Reset();
  ASSERT_TRUE(Convert(inputs).completed) << console_.Text();
  struct stat after;
  ASSERT_EQ(::stat(untouched.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an up-to-date copy was remade";
}

// A stop signal while the copies are made: the run itself has completed
// (the log is under its backup name), the call ends as stopped, no
// temporary copy stays, and every copy is whole.
TEST_F(CrashSafetyTest, StopSignalDuringTheCopiesEndsTheCall) {
  ASSERT_EQ(::mkdir(Path("u8").c_str(), 0755), 0);
  PutLog(SessionLog());
  ASSERT_TRUE(Convert(AllOn()).completed);
  const long without = console_.stop_checks();
  for (const auto& [name, content] : Snapshot(dir_)) ::unlink(Path(name).c_str());
  PutLog(SessionLog());
  console_.Reset();
  RunInputs inputs = AllOn();
  inputs.utf8_dir = Path("u8");
  ASSERT_TRUE(Convert(inputs).completed);
  const long with = console_.stop_checks();
  const Files whole = Snapshot(Path("u8/"));
  ASSERT_GT(with, without + 3);
  bool any_stopped = false;
  for (long n = without + 1; n <= with; ++n) {
    SCOPED_TRACE("stopped at check " + std::to_string(n));
    for (const std::string& d : {dir_, Path("u8/")}) {
      for (const auto& [name, content] : Snapshot(d)) ::unlink((d + name).c_str());
    }
    PutLog(SessionLog());
    console_.Reset();
    console_.RequestStopOnCheck(n);
    RunResult r = Convert(inputs);
    if (r.completed) continue;  // the check came after the last copy
    any_stopped = true;
    EXPECT_EQ(r.kind, RunStop::kUserAbort);
    EXPECT_FALSE(Exists("van.log"));
    EXPECT_EQ(ReadFile("van.old"), SessionLog());
    for (const auto& [name, content] : Snapshot(Path("u8/"))) {
      ASSERT_TRUE(whole.count(name)) << "unexpected u8/" << name;
      EXPECT_EQ(content, whole.at(name)) << "u8/" << name << " is partial";
    }
  }
  EXPECT_TRUE(any_stopped);
}

TEST_F(CrashSafetyTest, CliExitsWith1ForAReadOnlyBackup) {
  PutLog(SessionLog());
  WriteFile("van.old", "an earlier backup\r\n");
  ::chmod(Path("van.old").c_str(), 0444);
  const std::string command = "cd '" + dir_ + "' && '" ORIKAN_CLI
                              "' --no-wait van.log >console.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile("van.log"), SessionLog());
  EXPECT_FALSE(Exists("main.log"));
}

// ----- one run at a time per output folder -----

TEST_F(CrashSafetyTest, BusyOutputFolderIsRefusedBeforeAnythingIsWritten) {
  PutLog(SessionLog());
  const Files before = Snapshot(dir_);
  {
    std::unique_ptr<DirLock> other;
    ASSERT_EQ(env_->LockDirectory(dir_, &other), LockResult::kHeld);
    RunResult r = Convert(AllOn());
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    EXPECT_NE(r.console.find("出力先は別のorikanが使用中です - " + dir_ +
                             "\n--- Hit any key ---"),
              std::string::npos)
        << r.console;
    EXPECT_EQ(Snapshot(dir_), before);
  }
  // Once the other run has ended, the folder is free again; a completed
  // run releases it as well.
  console_.Reset();
  EXPECT_TRUE(Convert(AllOn()).completed) << console_.Text();
  PutLog(SessionLog());
  console_.Reset();
  EXPECT_TRUE(Convert(AllOn()).completed) << console_.Text();
}

// ----- durability -----

TEST_F(CrashSafetyTest, EveryWrittenFileIsSyncedBeforeTheRename) {
  PutLog(SessionLog());
  FaultEnv env(DefaultEnv());
  env_ = &env;
  ASSERT_TRUE(Convert(AllOn()).completed) << console_.Text();
  env_ = DefaultEnv();
  const std::vector<std::string>& events = env.events();
  const auto rename = std::find(events.begin(), events.end(),
                                "rename " + Path("van.log"));
  ASSERT_NE(rename, events.end());
  for (const char* name : {"main.log", "mail.log", "olt.log", "oltb.log",
                           "TUSHIN.LOG", "id.lst", "today.log", ""}) {
    const auto sync = std::find(events.begin(), events.end(),
                                "sync " + Path(name));
    EXPECT_TRUE(sync < rename) << name << " not synced before the rename";
  }
  EXPECT_TRUE(Exists("van.old"));
}

TEST_F(CrashSafetyTest, FailedSyncIsAnIoErrorAndTheLogKeepsItsName) {
  for (const char* name : {"main.log", "id.lst", "today.log"}) {
    SCOPED_TRACE(name);
    ::unlink(Path("van.old").c_str());
    PutLog(SessionLog());
    console_.Reset();
    FaultEnv env(DefaultEnv());
    env.FailSync(name, kIoWriteError);
    env_ = &env;
    RunResult r = Convert(AllOn());
    env_ = DefaultEnv();
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kIoError);
    EXPECT_EQ(r.io_code, kIoWriteError);
    EXPECT_NE(r.console.find("Runtime error 101 at 0070:0000."),
              std::string::npos)
        << r.console;
    EXPECT_EQ(ReadFile("van.log"), SessionLog());
    EXPECT_FALSE(Exists("van.old"));
  }
}

// ----- a stop asked for from outside during the after-pass -----

// Stopped at every line of the talk edition and the ID listings in turn:
// each stop keeps the log under its name, leaves whole lines and no
// temporary file, and the rerun leaves every line a clean run writes.
TEST_F(CrashSafetyTest, StopDuringTheAfterPassKeepsTheLogAndTheRerunRedoesIt) {
  PutLog(SessionLog());
  ASSERT_TRUE(Convert(AllOn()).completed);
  const Files clean = Snapshot(dir_);
  const long checks = console_.stop_checks();
  ASSERT_GT(checks, 5);
  for (long n = 1; n <= checks; ++n) {
    SCOPED_TRACE("stopped at check " + std::to_string(n));
    for (const auto& [name, content] : Snapshot(dir_)) ::unlink(Path(name).c_str());
    PutLog(SessionLog());
    console_.Reset();
    console_.RequestStopOnCheck(n);
    RunResult r = Convert(AllOn());
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kUserAbort);
    EXPECT_NE(r.console.find("orikanの実行を中断します.\n--- Hit any key ---"),
              std::string::npos);
    Files stopped = Snapshot(dir_);
    EXPECT_EQ(stopped.at("van.log"), SessionLog());
    EXPECT_FALSE(stopped.count("van.old"));
    EXPECT_FALSE(stopped.count("olttmp2.$$$"));
    EXPECT_FALSE(stopped.count("$idlist$.$$$"));
    for (const auto& [name, content] : stopped) {
      if (name == "van.log" || content.empty()) continue;
      EXPECT_EQ(content.substr(content.size() - 2), "\r\n") << name;
    }
    console_.Reset();
    ASSERT_TRUE(Convert(AllOn()).completed);
    const Files after = Snapshot(dir_);
    for (const auto& [name, content] : clean) {
      ASSERT_TRUE(after.count(name)) << name;
      const std::string& now = after.at(name);
      ASSERT_GE(now.size(), content.size()) << name;
      EXPECT_EQ(now.substr(now.size() - content.size()), content) << name;
    }
    EXPECT_FALSE(after.count("van.log"));
  }
}

// ----- whole processes: signals, kill -9, two runs at once -----

class CliCrashTest : public CrashSafetyTest {
 protected:
  // A log of the sample session `copies` times over (edited sequentially).
  std::string BigLog(int copies) {
    const std::string one = SessionLog();
    std::string log;
    log.reserve(one.size() * copies);
    for (int i = 0; i < copies; ++i) log += one;
    return log;
  }
  // Start orikan-cli in `dir` on van.log with every listing, a today's log
  // and the console into console.txt; returns the process.
  pid_t Start(const std::string& dir,
              const std::string& console = "console.txt") {
    const std::string command =
        "cd '" + dir + "' && exec '" ORIKAN_CLI
        "' --no-wait --flags 100111 -t today.log van.log >" +
        console + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr,
                            const_cast<char* const*>(argv), environ),
              0);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  std::string MakeDir(const std::string& name) {
    const std::string d = Path(name) + "/";
    ::mkdir(d.c_str(), 0755);
    return d;
  }
  void PutLogIn(const std::string& dir, const std::string& log) {
    PutLog(log, dir.substr(dir_.size()) + "van.log");
  }
  // The files of one clean run on `log`, without the console captures.
  Files CleanRun(const std::string& log) {
    const std::string d = MakeDir("clean");
    if (!Snapshot(d).empty()) return Clean(Snapshot(d));
    PutLogIn(d, log);
    EXPECT_EQ(WEXITSTATUS(Wait(Start(d))), 0);
    return Clean(Snapshot(d));
  }
  static Files Clean(Files files) {
    files.erase("console.txt");
    return files;
  }
};

TEST_F(CliCrashTest, TermAndHupStopLikeCtrlC) {
  const std::string log = BigLog(4000);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string d = MakeDir("sig" + std::to_string(sig));
    PutLogIn(d, log);
    const pid_t pid = Start(d);
    // Well into the main pass: today's log has grown.
    for (int i = 0; i < 2000; ++i) {
      struct stat st;
      if (::stat((d + "today.log").c_str(), &st) == 0 && st.st_size > 500000)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, sig);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const Files files = Clean(Snapshot(d));
    ASSERT_TRUE(files.count("van.log"));
    EXPECT_EQ(files.at("van.log"), log);
    EXPECT_FALSE(files.count("van.old"));
    for (const auto& [name, content] : files) {
      // The stop removed the work files it made (olttmp.$$$ among them).
      EXPECT_EQ(name.find('$'), std::string::npos) << name << " left";
      if (name == "van.log" || content.empty()) continue;
      EXPECT_EQ(content.substr(content.size() - 2), "\r\n")
          << name << " ends inside a line";
    }
  }
}

// kill -9 at moments spread over a whole run, then the user's rerun: every
// line one clean run writes is there (each file ends with a clean run's
// content), and the session log is never lost or changed.
TEST_F(CliCrashTest, KillAtAnyMomentThenRerunLosesNothing) {
  const std::string log = BigLog(14000);  // about 20 MB
  const auto t0 = std::chrono::steady_clock::now();
  const Files clean = CleanRun(log);
  const auto run_time = std::chrono::steady_clock::now() - t0;
  constexpr int kMoments = 14;
  for (int i = 1; i <= kMoments; ++i) {
    SCOPED_TRACE("killed at " + std::to_string(i) + "/" +
                 std::to_string(kMoments + 1) + " of a run");
    const std::string d = MakeDir("kill" + std::to_string(i));
    PutLogIn(d, log);
    const pid_t pid = Start(d);
    std::this_thread::sleep_for(run_time * i / (kMoments + 1));
    ::kill(pid, SIGKILL);
    Wait(pid);
    const Files killed = Clean(Snapshot(d));
    if (killed.count("van.log")) {
      EXPECT_EQ(killed.at("van.log"), log);
      EXPECT_EQ(WEXITSTATUS(Wait(Start(d))), 0);
    } else {
      // Killed after the run had completed.
      ASSERT_TRUE(killed.count("van.old")) << "the session log is gone";
    }
    const Files after = Clean(Snapshot(d));
    EXPECT_FALSE(after.count("van.log"));
    for (const auto& [name, content] : clean) {
      ASSERT_TRUE(after.count(name)) << name;
      const std::string& now = after.at(name);
      ASSERT_GE(now.size(), content.size()) << name;
      EXPECT_TRUE(now.compare(now.size() - content.size(), content.size(),
                              content) == 0)
          << name << " lacks lines of a clean run";
    }
  }
}

TEST_F(CliCrashTest, TwoRunsStartedTogetherIntoOneFolder) {
  const std::string log = BigLog(3000);
  const Files clean = CleanRun(log);
  const std::string d = MakeDir("both");
  PutLogIn(d, log);
  const pid_t a = Start(d, "a.txt");
  const pid_t b = Start(d, "b.txt");
  const int status_a = Wait(a);
  const int status_b = Wait(b);
  ASSERT_TRUE(WIFEXITED(status_a) && WIFEXITED(status_b));
  // Whichever took the folder first completes; the other is refused.
  const bool a_won = WEXITSTATUS(status_a) == 0;
  EXPECT_EQ(WEXITSTATUS(a_won ? status_a : status_b), 0);
  EXPECT_EQ(WEXITSTATUS(a_won ? status_b : status_a), 1);
  const std::string refused = ReadFile(a_won ? "both/b.txt" : "both/a.txt");
  EXPECT_NE(refused.find("出力先は別のorikanが使用中です - "), std::string::npos)
      << refused;
  Files files = Snapshot(d);
  files.erase("a.txt");
  files.erase("b.txt");
  EXPECT_EQ(files, clean);
}

}  // namespace
}  // namespace orikan::testing
