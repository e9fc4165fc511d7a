// Run setup: every stop before the first pass, with its exact message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/run.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

// Runs conversions with inputs chosen mostly to stop them during setup, and compares the console
// text line by line, so a changed message or a different order of checks fails a test. Tests put
// their files in the fixture's dir_, fill a RunInputs and mostly go through StopLines, which also
// demands that the run stopped. The fixture's console_ and env_ carry over between runs of one
// test: loops call console_.Reset() before each conversion to drop earlier output, and a FaultEnv
// put into env_ is replaced by DefaultEnv() before it goes out of scope.
class RunSetupTest : public testing::RunFixture {
 protected:
  // Lines of the console, the stop line included.
  std::vector<std::string> StopLines(RunInputs in) {
    testing::RunResult r = Convert(in);
    // EXPECT rather than ASSERT, since a fatal GoogleTest assertion returns without a value and
    // cannot be used here; the lines come back even when the run did not stop.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, RunStop::kStopped);
    return console_.Lines();
  }
  using Lines = std::vector<std::string>;
};

TEST_F(RunSetupTest, MissingLogAndUnusableIdListBothReported) {
  // id.lst is a dangling link into a missing directory: it cannot be made.
  ASSERT_EQ(symlink((dir_ + "nowhere/id.lst").c_str(), Path("id.lst").c_str()), 0);
  // No log is written, so the default van.log is missing too. The first complaint does not end the
  // checks: both messages appear, the log's first, and one prompt closes them.
  RunInputs in;
  in.flags = kListMailIds;
  EXPECT_EQ(StopLines(in),
            (Lines{"[" + Path("van.log") + "] が見つかりません.", "",
                   "Can't write " + Path("id.lst") + ".", "--- Hit any key ---"}));
}

TEST_F(RunSetupTest, InvalidOutputDirectory) {
  WriteLog({"x"});
  RunInputs in;
  in.output_path = dir_ + "no/such/dir";
  EXPECT_EQ(StopLines(in), (Lines{"無効なＰＡＴＨ指定です - " + dir_ + "no/such/dir/",
                                  "--- Hit any key ---"}));
}

TEST_F(RunSetupTest, OutputDirectoryTooLongForItsFiles) {
  WriteLog({"x"});
  RunInputs in;
  // The path comes to 250 bytes whatever the length of dir_. With a slash and a 12-byte file name
  // it would be 250 + 1 + 12 = 263, over the limit of 255.
  in.output_path = dir_ + std::string(250 - dir_.size(), 'd');
  Lines lines = StopLines(in);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "--- Hit any key ---");
  EXPECT_EQ(lines[0].rfind("無効なＰＡＴＨ指定です - ", 0), 0u);
}

TEST_F(RunSetupTest, DirectoryLengthLimitComesBeforeTheProbe) {
  // Existing directories: with its slash 243 bytes leaves room for the
  // longest own name (12 bytes) within 255; 244 does not, and is refused
  // before anything is created in it.
  for (size_t length : {size_t{243}, size_t{244}}) {
    WriteLog({"x"});
    // One byte is held back for the slash that the run adds: 242 + 1 + 12 = 255 still fits, 243 +
    // 1 + 12 = 256 does not.
    const std::string out = dir_ + std::string(length - 1 - dir_.size(), 'd');
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    RunInputs in;
    in.output_path = out;
    console_.Reset();
    testing::RunResult r = Convert(in);
    if (length == 243) {
      EXPECT_TRUE(r.completed) << r.console;
    } else {
      // The message wraps at the console's 80 columns.
      Lines lines = console_.Lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "--- Hit any key ---");
      lines.pop_back();
      std::string shown;
      for (const std::string& line : lines) shown += line;
      EXPECT_EQ(shown, "無効なＰＡＴＨ指定です - " + out + "/");
      // rmdir succeeds on an empty directory only, so it proves that the refused run left no file
      // behind.
      EXPECT_EQ(rmdir(out.c_str()), 0) << "something was created in it";
    }
  }
}

TEST_F(RunSetupTest, OldNamesRefused) {
  for (const char* name : {"X.OLD", "x.old", "x.Old", "OLD", "old"}) {
    WriteFile(name, "x\r\n");
    RunInputs in;
    in.log_file = Path(name);
    console_.Reset();
    EXPECT_EQ(StopLines(in), (Lines{"[" + Path(name) + "] は無効なファイル名です。",
                                    "--- Hit any key ---"}))
        << name;
    EXPECT_TRUE(Exists(name));
  }
}

// Calls the naming function directly, without a run. The rows show that only the last path
// component is cut, at its first dot, so a.b.c gives a.old, and that a leading dot does not count,
// so .van gives .van.old. An extension that merely begins with old is accepted, as in x.oldx.
TEST_F(RunSetupTest, BackupNames) {
  struct Row {
    const char* path;
    const char* backup;  // nullptr: refused
  } rows[] = {
      {"VAN.LOG", "VAN.old"},     {"van.log", "van.old"},
      {"van", "van.old"},         {"a.b.c", "a.old"},
      {"./van.log", "./van.old"}, {"/home/john.doe/van", "/home/john.doe/van.old"},
      {".van", ".van.old"},       {"x.OLD", nullptr},
      {"x.oldx", "x.old"},        {"OLD", nullptr},
      {"dir.old/van.log", "dir.old/van.old"},
      // An empty file name is no refused name; no file can carry it.
      {"logdir/", "logdir/.old"}, {"", ".old"},
  };
  for (const Row& r : rows) {
    ShortText backup;
    bool ok = orikan::Run::BackupNameFor(r.path, &backup);
    EXPECT_EQ(ok, r.backup != nullptr) << r.path;
    if (ok && r.backup) {
      EXPECT_EQ(backup.view(), r.backup) << r.path;
    }
  }
}

TEST_F(RunSetupTest, TodayLogThatCannotBeCreated) {
  WriteLog({"x"});
  RunInputs in;
  in.today_log = dir_ + "missing/today.log";
  EXPECT_EQ(StopLines(in), (Lines{"cannot open " + dir_ + "missing/today.log",
                                  "--- Hit any key ---"}));
}

// Refused alike when a later run of the call would add to it.
TEST_F(RunSetupTest, TodayLogNamingTheBackupOrOwnFilesIsRefused) {
  for (bool append : {false, true}) {
    for (const std::string& today :
         {std::string("van.old"), std::string("./van.old"),
          std::string("main.log"), std::string("id.lst")}) {
      WriteLog({"keep me"});
      RunInputs in;
      in.today_log = dir_ + today;
      in.append_today_log = append;
      console_.Reset();
      EXPECT_EQ(StopLines(in),
                (Lines{"cannot open " + dir_ + today, "--- Hit any key ---"}))
          << today << " append " << append;
      EXPECT_EQ(ReadFile("van.log"), "keep me\r\n") << today;
    }
  }
}

// The first run of a call makes today's log afresh, even when it then
// stops; a later run adds to it, and makes it when it is gone. A read-only
// one is refused either way, and keeps its bytes.
TEST_F(RunSetupTest, TodayLogAddedToByTheLaterRunsOfACall) {
  struct Row {
    const char* name;
    bool append;
    const char* before;  // nullptr: no file
    bool read_only;
    const char* after;
  } rows[] = {
      {"first run", false, "earlier\r\n", false, ""},
      {"later run", true, "earlier\r\n", false, "earlier\r\n"},
      {"later run, file gone", true, nullptr, false, ""},
      {"first run, read-only", false, "earlier\r\n", true, "earlier\r\n"},
      {"later run, read-only", true, "earlier\r\n", true, "earlier\r\n"},
  };
  for (const Row& r : rows) {
    ClearDirectory();
    if (r.before) WriteFile("today.log", r.before);
    if (r.read_only) {
      ASSERT_EQ(::chmod(Path("today.log").c_str(), 0444), 0);
    }
    RunInputs in;
    in.today_log = Path("today.log");  // the session log is missing
    in.append_today_log = r.append;
    console_.Reset();
    const Lines lines = StopLines(in);
    EXPECT_EQ(lines.front(), r.read_only ? "cannot open " + Path("today.log")
                                         : "[" + Path("van.log") +
                                               "] が見つかりません.")
        << r.name;
    EXPECT_TRUE(Exists("today.log")) << r.name;
    EXPECT_EQ(ReadFile("today.log"), r.after) << r.name;
  }

  // A completed later run adds what a first run would have written.
  ClearDirectory();
  WriteLog({"a session with main-menu traffic only, long enough",
            "to keep main.log over one hundred bytes"});
  RunInputs first;
  first.today_log = Path("today.log");
  const testing::RunResult made = Convert(first);
  ASSERT_TRUE(made.completed) << made.console;
  const std::string written = ReadFile("today.log");
  ASSERT_GT(written.size(), 0u);
  ClearDirectory();
  WriteLog({"a session with main-menu traffic only, long enough",
            "to keep main.log over one hundred bytes"});
  WriteFile("today.log", "earlier\r\n");
  RunInputs later = first;
  later.append_today_log = true;
  ASSERT_TRUE(Convert(later).completed);
  EXPECT_EQ(ReadFile("today.log"), "earlier\r\n" + written);
}

TEST_F(RunSetupTest, SessionLogThatIsOneOfTheRunsFilesIsRefused) {
  for (const char* name : {"main.log", "olttmp.$$$", "id.lst", "$orklog$.log"}) {
    WriteFile(name, "precious\r\n");
    RunInputs in;
    in.log_file = Path(name);
    console_.Reset();
    EXPECT_EQ(StopLines(in), (Lines{"[" + Path(name) + "] は無効なファイル名です。",
                                    "--- Hit any key ---"}))
        << name;
    EXPECT_EQ(ReadFile(name), "precious\r\n");
  }
}

TEST_F(RunSetupTest, SessionLogThatIsTodaysLogIsRefusedBeforeAnythingIsWritten) {
  // The session log is checked against today's log before the probe, with
  // the invalid-name message, so it is never emptied by the creation.
  for (const std::string& today : {std::string("van.log"), std::string("./van.log")}) {
    WriteLog({"keep me"});
    RunInputs in;
    in.today_log = dir_ + today;
    console_.Reset();
    EXPECT_EQ(StopLines(in), (Lines{"[" + Path("van.log") + "] は無効なファイル名です。",
                                    "--- Hit any key ---"}))
        << today;
    EXPECT_EQ(ReadFile("van.log"), "keep me\r\n") << today;
  }
}

TEST_F(RunSetupTest, OwnFileNamesAreRefusedEvenWhenAbsentOrBehindALink) {
  WriteFile("main.log", "precious\r\n");
  ASSERT_EQ(symlink(Path("main.log").c_str(), Path("link.log").c_str()), 0);
  // The link's target does not exist, so there is no file to compare; the refusal has to come from
  // the name the link leads to.
  ASSERT_EQ(symlink(Path("olt.log").c_str(), Path("dangling.log").c_str()), 0);
  for (const char* name : {"olt.log", "oltb.log", "link.log", "dangling.log"}) {
    RunInputs in;
    in.log_file = Path(name);
    console_.Reset();
    EXPECT_EQ(StopLines(in), (Lines{"[" + Path(name) + "] は無効なファイル名です。",
                                    "--- Hit any key ---"}))
        << name;
  }
  EXPECT_EQ(ReadFile("main.log"), "precious\r\n");
}

TEST_F(RunSetupTest, SessionLogThatIsNoRegularFileCountsAsMissing) {
  ASSERT_EQ(mkdir(Path("logdir").c_str(), 0755), 0);
  // The spelling with a slash has an empty file name, which passes the name check as in
  // BackupNames and then fails as no regular file.
  for (const char* name : {"logdir", "logdir/"}) {
    RunInputs in;
    in.log_file = Path(name);
    console_.Reset();
    EXPECT_EQ(StopLines(in), (Lines{"[" + Path(name) + "] が見つかりません.", "",
                                    "--- Hit any key ---"}))
        << name;
  }
}

TEST_F(RunSetupTest, IdListThatCannotBeReadIsReported) {
  WriteLog({"x"});
  WriteFile("id.lst", "ids\r\n");
  testing::FaultEnv env(DefaultEnv());
  env.FailOpen("id.lst");
  env_ = &env;
  RunInputs in;
  in.flags = kListArticleIds;
  EXPECT_EQ(StopLines(in), (Lines{"Can't open " + Path("id.lst") + ".",
                                  "--- Hit any key ---"}));
  env_ = DefaultEnv();
  EXPECT_EQ(ReadFile("id.lst"), "ids\r\n");
}

TEST_F(RunSetupTest, ReadOnlySessionLogCountsAsMissing) {
  WriteLog({"x"});
  ASSERT_EQ(chmod(Path("van.log").c_str(), 0444), 0);
  EXPECT_EQ(StopLines({}), (Lines{"[" + Path("van.log") + "] が見つかりません.", "",
                                  "--- Hit any key ---"}));
}

TEST_F(RunSetupTest, DiskSpace) {
  std::string log;
  // Each line is 98 + 2 = 100 bytes, ten of them 1000, so 999 free bytes below are one too few.
  for (int i = 0; i < 10; ++i) log += std::string(98, 'x') + "\r\n";
  WriteFile("van.log", log);  // 1000 bytes
  {
    testing::FaultEnv small(env_);
    small.ReportFreeSpace(999);
    env_ = &small;
    EXPECT_EQ(StopLines({}),
              (Lines{"ディスクの空き容量が不足しています. orikanの実行を中断します.",
                     "--- Hit any key ---"}));
    // Restored inside the block, because small ends here and exact would otherwise be built on a
    // pointer to a dead object.
    env_ = DefaultEnv();
  }
  testing::FaultEnv exact(env_);
  exact.ReportFreeSpace(1000);
  env_ = &exact;
  console_.Reset();
  testing::RunResult r = Convert({});
  EXPECT_TRUE(r.completed) << r.console;  // equal free space passes
  env_ = DefaultEnv();
}

TEST_F(RunSetupTest, DiskSpaceComparesSixtyFourBitSizes) {
  // A sparse 5 GB log against 4.9 GB free: a 32-bit size would wrap to
  // about 700 MB and pass. Its first 64 KiB are lines, the rest a hole,
  // so that it reads as a session log, not as a file of NUL bytes.
  std::string lines;
  while (lines.size() < 64 * 1024) lines += "main menu traffic\r\n";
  WriteFile("van.log", lines);
  ASSERT_EQ(truncate(Path("van.log").c_str(), 5'000'000'000LL), 0);
  testing::FaultEnv env(env_);
  env.ReportFreeSpace(4'900'000'000LL);
  env_ = &env;
  EXPECT_EQ(StopLines({}).front(),
            "ディスクの空き容量が不足しています. orikanの実行を中断します.");
  env_ = DefaultEnv();
}

TEST_F(RunSetupTest, TodayLogEmptiedAtSetupEvenWhenTheRunStops) {
  WriteFile("today.log", "old content");
  RunInputs in;
  in.today_log = Path("today.log");  // the session log is missing
  StopLines(in);
  EXPECT_TRUE(Exists("today.log"));
  EXPECT_EQ(ReadFile("today.log"), "");
}

TEST_F(RunSetupTest, NoIdListingLeavesIdListAlone) {
  WriteLog({"x"});
  WriteFile("id.lst", "ids\r\n");
  // Read-only, yet the run completes: with no listing flag set, setup does not ask for access to
  // the list.
  ASSERT_EQ(chmod(Path("id.lst").c_str(), 0444), 0);
  EXPECT_TRUE(Convert({}).completed);
  EXPECT_EQ(ReadFile("id.lst"), "ids\r\n");
}

}  // namespace
}  // namespace orikan
