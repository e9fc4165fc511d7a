// Edges a user meets: something in the way of the talk edition's file, a
// forum name cut inside a double-byte character, a process short of
// descriptors, and a session log that may only be read. Whole runs through
// the engine, with and without threads, and the real orikan-cli.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/run.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sample_session.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;
using Files = std::map<std::string, std::string>;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct CliResult {
  int status = -1;
  std::string out, err;
};

class EdgesTest : public testing::RunFixture {
 protected:
  // `command` (sh) in the test directory with orikan-cli as $CLI, no
  // keyboard, standard output and standard error each into a file.
  CliResult Sh(const std::string& command) {
    const std::string cmd =
        "cd '" + dir_ + "' && CLI='" ORIKAN_CLI "' XDG_CONFIG_HOME='" + dir_ +
        "cfg' sh -c '" + command + "' </dev/null >'" + dir_ + "out.txt' 2>'" +
        dir_ + "err.txt'";
    const int st = std::system(cmd.c_str());
    CliResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir_ + "out.txt");
    r.err = Slurp(dir_ + "err.txt");
    ::unlink((dir_ + "out.txt").c_str());
    ::unlink((dir_ + "err.txt").c_str());
    return r;
  }

  // See its definition below.
  CliResult ExpectKeptLogConverts(const std::string& sub,
                                  const std::string& log);

  // A run of van.log over `env` with `inputs`.
  testing::RunResult ConvertOn(Env& env, RunInputs inputs = {}) {
    console_.Reset();
    env_ = &env;
    testing::RunResult r = Convert(std::move(inputs));
    env_ = DefaultEnv();
    return r;
  }
};

// ----- something in the way of olttmp.$$$'s edition -----

enum class InTheWay { kDirectory, kReadOnlyFile };

const char kEditedName[] = "olttmp2.$$$";
const char kInTheWayText[] = "kept\r\n";

// Put a directory, or a read-only file, at `path`.
void PutInTheWay(InTheWay kind, const std::string& path) {
  if (kind == InTheWay::kDirectory) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    return;
  }
  std::ofstream(path, std::ios::binary) << kInTheWayText;
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << path;
}

// Whether `path` still holds what PutInTheWay put there.
void ExpectStillInTheWay(InTheWay kind, const std::string& path) {
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  if (kind == InTheWay::kDirectory) {
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
  } else {
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 0777, 0444u) << path;
    EXPECT_EQ(Slurp(path), kInTheWayText);
  }
}

// The file-access stop for `name`, as the console shows it.
std::string AccessStopRow(const std::string& name) {
  return name + "がアクセスできません.orikanの実行を中断します.";
}

// The console from the edition's own row on, its rows joined without line
// ends (a long name wraps at the 80th column); "" when there is no such row.
std::string FromEditionRow(const std::string& console) {
  const size_t at = console.find("･ olt file edition");
  if (at == std::string::npos) return "";
  std::string rows;
  for (char c : console.substr(at)) {
    if (c != '\n') rows += c;
  }
  return rows;
}

// What the console shows from the edition's row on when the edition stops
// because `name` cannot be made: the row without any count, then the stop.
std::string EditionStopped(const std::string& name) {
  return "･ olt file edition" + AccessStopRow(name) + "--- Hit any key ---";
}

// A directory or a read-only file at olttmp2.$$$ refuses the edition's
// file: the file-access stop names it right after the edition's row, where
// the edition would create it, before any count is shown. The edition made
// ahead (with threads) is refused alike. The log keeps its name, the thing
// in the way stays, the run's own olttmp.$$$ goes.
TEST_F(EdgesTest, EditedTalkFileInTheWayStopsTheEdition) {
  const std::string log = testing::SessionLog();
  for (InTheWay kind : {InTheWay::kDirectory, InTheWay::kReadOnlyFile}) {
    for (bool threads : {false, true}) {
      SCOPED_TRACE(std::string(kind == InTheWay::kDirectory
                                   ? "directory"
                                   : "read-only file") +
                   (threads ? ", with threads" : ", without threads"));
      ClearDirectory();
      WriteFile("van.log", log);
      PutInTheWay(kind, Path(kEditedName));
      testing::ForwardingEnv env(threads);
      const testing::RunResult r = ConvertOn(env);
      ASSERT_TRUE(r.stopped) << r.console;
      EXPECT_EQ(r.kind, RunStop::kStopped);
      EXPECT_EQ(FromEditionRow(r.console), EditionStopped(Path(kEditedName)))
          << r.console;
      EXPECT_EQ(ReadFile("van.log"), log);
      EXPECT_FALSE(Exists("van.old"));
      EXPECT_FALSE(Exists("olttmp.$$$"));
      EXPECT_FALSE(Exists("olt.log"));
      ExpectStillInTheWay(kind, Path(kEditedName));
    }
  }
}

// Files without a name whose naming fails as `Mode` says, for the edition
// made ahead: something put in the way at the moment it is named (after
// the edition looked), or a file system that gives no names to such files.
class UnnamedFile : public File {
 public:
  enum class Mode { kInTheWayWhenNamed, kNoNames };
  UnnamedFile(std::unique_ptr<File> base, Mode mode, int* links)
      : base_(std::move(base)), mode_(mode), links_(links) {}
  long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
  bool Write(const char* buf, size_t n) override {
    return base_->Write(buf, n);
  }
  bool Close() override { return base_->Close(); }
  bool Rewind() override { return base_->Rewind(); }
  bool Link(std::string_view path, int* error) override {
    ++*links_;
    if (mode_ == Mode::kInTheWayWhenNamed) {
      ::mkdir(std::string(path).c_str(), 0755);
      return base_->Link(path, error);
    }
    *error = kIoAccessDenied;
    return false;
  }

 private:
  std::unique_ptr<File> base_;
  const Mode mode_;
  int* links_;
};

class UnnamedFilesEnv : public testing::ForwardingEnv {
 public:
  explicit UnnamedFilesEnv(UnnamedFile::Mode mode) : mode_(mode) {}
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    std::unique_ptr<File> file = ForwardingEnv::OpenNameless(dir, error);
    if (!file) return nullptr;
    return std::make_unique<UnnamedFile>(std::move(file), mode_, &links_);
  }
  int links() const { return links_; }

 private:
  const UnnamedFile::Mode mode_;
  int links_ = 0;
};

// An edition made ahead that cannot be named olttmp2.$$$ because something
// came in the way meanwhile meets the same stop as above; one that cannot
// be named for want of names is made at its turn, as without threads.
TEST_F(EdgesTest, EditionMadeAheadThatCannotBeNamed) {
  const std::string log = testing::SessionLog();
  testing::ForwardingEnv no_threads(false);
  WriteFile("van.log", log);
  const testing::RunResult alone = ConvertOn(no_threads);
  ASSERT_TRUE(alone.completed) << alone.console;
  const Files files_alone = SnapshotDirectory();

  ClearDirectory();
  WriteFile("van.log", log);
  UnnamedFilesEnv in_the_way(UnnamedFile::Mode::kInTheWayWhenNamed);
  const testing::RunResult stopped = ConvertOn(in_the_way);
  EXPECT_GT(in_the_way.links(), 0);
  ASSERT_TRUE(stopped.stopped) << stopped.console;
  EXPECT_EQ(stopped.kind, RunStop::kStopped);
  EXPECT_EQ(FromEditionRow(stopped.console), EditionStopped(Path(kEditedName)))
      << stopped.console;
  EXPECT_EQ(ReadFile("van.log"), log);
  EXPECT_FALSE(Exists("van.old"));

  ClearDirectory();
  WriteFile("van.log", log);
  UnnamedFilesEnv no_names(UnnamedFile::Mode::kNoNames);
  const testing::RunResult made_here = ConvertOn(no_names);
  EXPECT_GT(no_names.links(), 0);
  ASSERT_TRUE(made_here.completed) << made_here.console;
  EXPECT_EQ(made_here.console, alone.console);
  EXPECT_EQ(SnapshotDirectory(), files_alone);
}

// orikan-cli: the stop's exit status 1 and its reason on standard error.
TEST_F(EdgesTest, EditedTalkFileInTheWayStopsOrikanCli) {
  const std::string log = testing::SessionLog();
  for (InTheWay kind : {InTheWay::kDirectory, InTheWay::kReadOnlyFile}) {
    SCOPED_TRACE(kind == InTheWay::kDirectory ? "directory" : "read-only file");
    ClearDirectory();
    WriteFile("van.log", log);
    ::mkdir(Path("out").c_str(), 0755);
    PutInTheWay(kind, Path("out/") + kEditedName);
    const CliResult r = Sh("exec \"$CLI\" --no-wait -o out van.log");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "orikan-cli: " +
                         AccessStopRow(std::string("out/") + kEditedName) +
                         "\n");
    EXPECT_EQ(ReadFile("van.log"), log);
    EXPECT_FALSE(Exists("van.old"));
    ExpectStillInTheWay(kind, Path("out/") + kEditedName);
  }
}

// ----- a forum name cut inside a double-byte character -----

// The forum's console row when its short name is cut at 22 bytes inside a
// double-byte character: the lead byte left over is shown as the console
// shows any byte that begins no character, a lead byte 0xE0-0xFC as one
// column that reads '?', one of 0x81-0x9F as nothing; the progress text
// stays at column 24. ("a" and ten characters are 21 bytes: the 22nd is the
// lead byte of the eleventh.)
TEST_F(EdgesTest, ForumNameCutInsideACharacter) {
  const std::string ten = "あいうえおかきくけこ";
  struct Row {
    std::string title;   // UTF-8
    std::string prefix;  // the row's first 24 columns
  } rows[] = {
      // 鶯 is E9 F2, 鸚 EA 5F: their lead bytes take a column.
      {"a" + ten + "鶯  (ODD)", "s:a" + ten + "?"},
      {"＊＊＊＊　a" + ten + "鸚　＊＊＊＊  (ODDBOX)", "g:a" + ten + "?"},
      // 鵡 is 96 B7: its lead byte shows nothing.
      {"a" + ten + "鵡  (ODD)", "s:a" + ten + " "},
      // Cut between characters: the whole name.
      {"ab" + ten + "鶯  (EVEN)", "s:ab" + ten},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    ClearDirectory();
    console_.Reset();
    WriteLog({"ようこそ", row.title, "", "　１．掲示板", "番号またはコマンド=1",
              "", "フォーラムの記事です。", "ご利用ありがとうございました"});
    const testing::RunResult r = Convert();
    ASSERT_TRUE(r.completed) << r.console;
    const std::string label = row.prefix.substr(0, 2);
    std::string found;
    for (const std::string& line : console_.Lines()) {
      if (line.rfind(label, 0) == 0) found = line;
    }
    ASSERT_EQ(found.substr(0, row.prefix.size()), row.prefix) << r.console;
    EXPECT_TRUE(std::regex_match(found.substr(row.prefix.size()),
                                 std::regex("[ 0-9]{4}[0-9] / +[0-9]+ lines")))
        << found;
  }
}

// ----- a process short of descriptors -----

// The POSIX Env where the first `times` opens of the file `name` (its
// question whether it exists too, when it does) find no descriptor left;
// it counts every open by name. Calls may come from several threads.
class ShortOfDescriptorsEnv : public testing::ForwardingEnv {
 public:
  ShortOfDescriptorsEnv(bool threads, std::string name, int times)
      : ForwardingEnv(threads), name_(std::move(name)), times_(times) {}
  std::unique_ptr<File> Open(std::string_view p, OpenMode m, int* e) override {
    if (Fails(p, true)) {
      *e = kIoTooManyOpenFiles;
      return nullptr;
    }
    return ForwardingEnv::Open(p, m, e);
  }
  bool FileExists(std::string_view p, int* e) override {
    if (EntryExists(p) && Fails(p, false)) {
      *e = kIoTooManyOpenFiles;
      return false;
    }
    return ForwardingEnv::FileExists(p, e);
  }
  int opens(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = opens_.find(name);
    return it == opens_.end() ? 0 : it->second;
  }

 private:
  // Whether this call on `p` fails; `open`: an open, to be counted.
  bool Fails(std::string_view p, bool open) {
    const std::string name(p.substr(p.rfind('/') + 1));
    std::lock_guard lock(mutex_);
    if (open) ++opens_[name];
    if (name != name_ || failures_ >= times_) return false;
    ++failures_;
    return true;
  }
  const std::string name_;
  const int times_;
  mutable std::mutex mutex_;  // over what follows
  int failures_ = 0;
  std::map<std::string, int> opens_;
};

// Forum AAA (appended to, so kept open between its visits), forum BBB
// (whose file the small-file tidy keeps), and AAA again.
std::string TwoForumsLog() {
  std::vector<std::string> lines = {"PC-VAN  ＮＥＣ パソコン通信サービス",
                                    "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
                                    "",
                                    "　１．電子メール",
                                    "",
                                    "番号またはコマンド=J AAA"};
  const std::pair<const char*, const char*> visits[] = {
      {"フォーラムＡ  (AAA)", "Ａの記事一。"},
      {"フォーラムＢ  (BBB)",
       "Ｂの記事です。今日は晴れ、明日も晴れるでしょう。"},
      {"フォーラムＡ  (AAA)", "Ａの記事二。"}};
  const char* const next[] = {"番号またはコマンド=J BBB",
                              "番号またはコマンド=J AAA",
                              "番号またはコマンド=OFF"};
  for (int i = 0; i < 3; ++i) {
    for (const char* l :
         {visits[i].first, "", "　１．掲示板", "　Ｅ．終了", "",
          "番号またはコマンド=1", "", visits[i].second, next[i]})
      lines.push_back(l);
  }
  lines.push_back("");
  lines.push_back("ご利用ありがとうございました");
  std::string log;
  for (const std::string& l : lines) log += Sjis(l) + "\r\n";
  return log;
}

// An open that finds no descriptor left closes the forum files kept open
// and is tried once more: one such failure leaves the files of a run
// without it (AAA.LOG is opened again for its second visit); a second one
// is the usual stop, the file-access stop for a file that cannot be made
// and the run-time I/O error 4 for one that cannot be asked about.
TEST_F(EdgesTest, OpenWithoutADescriptorLeftIsTriedOnceMore) {
  const std::string log = TwoForumsLog();
  const std::string earlier = Sjis("前回の記録") + "\r\n";
  struct Row {
    bool bbb_there;  // BBB.LOG exists before the run (asked about first)
    int failures;
  } rows[] = {{false, 1}, {true, 1}, {false, 2}, {true, 2}};
  for (bool threads : {false, true}) {
    ClearDirectory();
    WriteFile("van.log", log);
    WriteFile("AAA.LOG", earlier);
    testing::ForwardingEnv plain(threads);
    const testing::RunResult clean = ConvertOn(plain);
    ASSERT_TRUE(clean.completed) << clean.console;
    const Files clean_files = SnapshotDirectory();
    for (const Row& row : rows) {
      SCOPED_TRACE(
          std::string(row.bbb_there ? "BBB.LOG there" : "new BBB.LOG") + ", " +
          std::to_string(row.failures) + " failures" +
          (threads ? ", with threads" : ""));
      ClearDirectory();
      WriteFile("van.log", log);
      WriteFile("AAA.LOG", earlier);
      if (row.bbb_there) WriteFile("BBB.LOG", "");
      ShortOfDescriptorsEnv env(threads, "BBB.LOG", row.failures);
      const testing::RunResult r = ConvertOn(env);
      if (row.failures == 1) {
        ASSERT_TRUE(r.completed) << r.console;
        EXPECT_EQ(r.console, clean.console);
        // An empty BBB.LOG appended to ends as the one a clean run makes.
        EXPECT_EQ(SnapshotDirectory(), clean_files);
        EXPECT_EQ(env.opens("AAA.LOG"), 2);
        continue;
      }
      ASSERT_TRUE(r.stopped) << r.console;
      EXPECT_EQ(ReadFile("van.log"), log);
      if (row.bbb_there) {
        EXPECT_EQ(r.kind, RunStop::kIoError);
        EXPECT_EQ(r.io_code, kIoTooManyOpenFiles);
        EXPECT_NE(r.console.find("Runtime error 4 at "), std::string::npos)
            << r.console;
      } else {
        EXPECT_EQ(r.kind, RunStop::kStopped);
        EXPECT_NE(r.console.find(AccessStopRow(Path("BBB.LOG"))),
                  std::string::npos)
            << r.console;
      }
    }
  }
}

// A kept forum file keeps the bytes of a visit back until a later visit
// fills a block; a stop still leaves on it everything its visits wrote,
// with threads and without. Esc at any poll: AAA.LOG never shrinks from
// one stop to a later one, and stays a beginning of the finished run's.
// A stop at BBB's open: AAA.LOG holds its first visit.
TEST_F(EdgesTest, AStopLeavesWhatEveryVisitWrote) {
  const std::string log = TwoForumsLog();
  const std::string earlier = Sjis("前回の記録") + "\r\n";
  for (bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "with threads" : "without threads");
    testing::ForwardingEnv env(threads);
    ClearDirectory();
    WriteFile("van.log", log);
    WriteFile("AAA.LOG", earlier);
    const testing::RunResult clean = ConvertOn(env);
    ASSERT_TRUE(clean.completed) << clean.console;
    const long polls = console_.polls();
    const std::string whole = ReadFile("AAA.LOG");
    ASSERT_GT(whole.size(), earlier.size() + 100);
    size_t before = 0;
    int stops = 0;
    for (long n = 1; n <= polls; ++n) {
      SCOPED_TRACE("Esc at poll " + std::to_string(n));
      ClearDirectory();
      WriteFile("van.log", log);
      WriteFile("AAA.LOG", earlier);
      console_.Reset();
      console_.PressOnPoll(n, kKeyEsc);
      env_ = &env;
      const testing::RunResult r = Convert();
      env_ = DefaultEnv();
      if (r.completed) continue;
      ++stops;
      const std::string got = ReadFile("AAA.LOG");
      EXPECT_EQ(whole.substr(0, got.size()), got);
      EXPECT_GE(got.size(), before);
      before = got.size();
    }
    EXPECT_GT(stops, 3);
    // The stops after the first two visits left both on the file.
    const size_t last_visit = whole.rfind("\r\n*---");
    ASSERT_NE(last_visit, std::string::npos);
    EXPECT_GT(before, last_visit);

    // A stop of another kind, with AAA's first visit kept back: BBB.LOG
    // cannot be made (the file-access stop), or it is there but cannot be
    // opened (the run-time I/O error).
    for (bool bbb_there : {false, true}) {
      SCOPED_TRACE(bbb_there ? "BBB.LOG there" : "new BBB.LOG");
      ClearDirectory();
      WriteFile("van.log", log);
      WriteFile("AAA.LOG", earlier);
      if (bbb_there) WriteFile("BBB.LOG", "");
      testing::FaultEnv faults(DefaultEnv(), threads);
      faults.FailOpen("BBB.LOG", kIoAccessDenied);
      const testing::RunResult r = ConvertOn(faults);
      ASSERT_TRUE(r.stopped) << r.console;
      EXPECT_EQ(ReadFile("AAA.LOG"), whole.substr(0, last_visit));
    }
  }
}

// Every regular file in `dir` with its content.
Files FilesIn(const std::string& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file())
      files[e.path().filename().string()] = Slurp(e.path());
  }
  return files;
}

// orikan-cli with at most 24 descriptors: four generated sessions visiting
// many forums, all edited (--sequential), keep more forum files open than
// that; the run completes with the files and console of a run without the
// limit.
TEST_F(EdgesTest, TwentyFourDescriptorsAreEnoughForManyForums) {
  std::string log;
  for (int seed = 1; seed <= 4; ++seed) {
    const std::string one = dir_ + "gen.log";
    const std::string gen =
        std::string("'" ORIKAN_GEN_LOG "' --size 300K --seed ") +
        std::to_string(seed) + " --forums 60 '" + one + "'";
    ASSERT_EQ(std::system(gen.c_str()), 0) << gen;
    log += Slurp(one);
    ::unlink(one.c_str());
  }
  for (const char* sub : {"free", "short"}) {
    ASSERT_EQ(::mkdir(Path(sub).c_str(), 0755), 0);
    const std::string path = Path(sub) + "/van.log";
    std::ofstream(path, std::ios::binary) << log;
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  const CliResult unlimited =
      Sh("cd free && exec \"$CLI\" --no-wait --sequential van.log");
  const CliResult limited =
      Sh("cd short && ulimit -n 24 && exec \"$CLI\" --no-wait --sequential "
         "van.log");
  ASSERT_EQ(unlimited.status, 0) << unlimited.out << unlimited.err;
  EXPECT_EQ(limited.status, 0) << limited.out << limited.err;
  EXPECT_EQ(limited.out, unlimited.out);
  const Files files = FilesIn(Path("free"));
  int forum_files = 0;
  for (const auto& [name, bytes] : files) {
    forum_files += name.size() > 4 && name.substr(name.size() - 4) == ".LOG";
  }
  EXPECT_GT(forum_files, 24);
  EXPECT_EQ(FilesIn(Path("short")), files);
}

// ----- a session log that may only be read -----

constexpr uint16_t kAllListings = kListArticleIds | kListMailIds | kListOltIds;

// Write `bytes` to `path` with a fixed last-write time (the separator
// lines), then give it `mode`.
void PutLogAt(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// With --keep-log a session log without write bits, in a folder without
// them, converts into another folder: the files of the same run on a log
// that may be written, the log untouched, the ID listings read from it
// too. Without --keep-log the log is not found, as a read-only file counts
// as absent; a question about it that cannot be answered is never taken
// for absence.
TEST_F(EdgesTest, KeptLogNeedsOnlyReadAccess) {
  const std::string log = testing::SessionLog();
  for (const char* sub : {"logs", "out", "ref", "refout"})
    ASSERT_EQ(::mkdir(Path(sub).c_str(), 0755), 0);
  const std::string kept = Path("logs/van.log");
  PutLogAt(kept, log, 0444);
  ASSERT_EQ(::chmod(Path("logs").c_str(), 0555), 0);
  PutLogAt(Path("ref/van.log"), log, 0644);
  auto inputs = [&](const std::string& log_file, const char* out, bool keep) {
    RunInputs in;
    in.log_file = log_file;
    in.output_path = Path(out);
    in.flags = kAllListings;
    in.keep_log = keep;
    return in;
  };
  for (bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "with threads" : "without threads");
    testing::ForwardingEnv env(threads);
    const testing::RunResult ref =
        ConvertOn(env, inputs(Path("ref/van.log"), "refout", true));
    ASSERT_TRUE(ref.completed) << ref.console;
    const testing::RunResult r = ConvertOn(env, inputs(kept, "out", true));
    ASSERT_TRUE(r.completed) << r.console;
    EXPECT_GT(FilesIn(Path("out")).at("id.lst").size(), 0u);
    EXPECT_EQ(FilesIn(Path("out")), FilesIn(Path("refout")));
    EXPECT_EQ(FilesIn(Path("logs")), (Files{{"van.log", log}}));
    EXPECT_EQ(ModeOf(kept), 0444u);
    for (const char* sub : {"out", "refout"}) {
      for (const auto& e : std::filesystem::directory_iterator(Path(sub)))
        std::filesystem::remove(e.path());
    }
  }

  const testing::RunResult refused =
      ConvertOn(*DefaultEnv(), inputs(kept, "out", false));
  ASSERT_TRUE(refused.stopped) << refused.console;
  EXPECT_EQ(refused.kind, RunStop::kStopped);
  EXPECT_NE(refused.console.find("[" + kept + "] が見つかりません."),
            std::string::npos)
      << refused.console;
  EXPECT_TRUE(FilesIn(Path("out")).empty());

  testing::FaultEnv faults(DefaultEnv());
  faults.FailProbe("van.log", kIoReadError);
  const testing::RunResult unanswered =
      ConvertOn(faults, inputs(kept, "out", true));
  ASSERT_TRUE(unanswered.stopped) << unanswered.console;
  EXPECT_EQ(unanswered.kind, RunStop::kIoError);
  EXPECT_EQ(unanswered.io_code, kIoReadError);
  EXPECT_EQ(FilesIn(Path("logs")), (Files{{"van.log", log}}));
}

// orikan-cli with --keep-log and every listing on `sub`/van.log, which
// holds `log` and may only be read, into out/: exit 0 and the files of the
// same run on a copy of the log that may be written, the log untouched.
// Then without --keep-log into out2/: nothing written, the log untouched,
// and the exit status and standard error that are returned.
CliResult EdgesTest::ExpectKeptLogConverts(const std::string& sub,
                                           const std::string& log) {
  for (const char* dir : {"ref", "out", "refout", "out2"})
    EXPECT_EQ(::mkdir(Path(dir).c_str(), 0755), 0);
  PutLogAt(Path("ref/van.log"), log, 0644);
  const std::string args = "--no-wait --keep-log --flags 000111";
  const CliResult ref = Sh("exec \"$CLI\" " + args + " -o refout ref/van.log");
  EXPECT_EQ(ref.status, 0) << ref.out << ref.err;
  const CliResult r =
      Sh("exec \"$CLI\" " + args + " -o out " + sub + "/van.log");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_GT(FilesIn(Path("out")).count("id.lst"), 0u);
  EXPECT_EQ(FilesIn(Path("out")), FilesIn(Path("refout")));
  EXPECT_EQ(FilesIn(Path(sub)), (Files{{"van.log", log}}));

  const CliResult refused =
      Sh("exec \"$CLI\" --no-wait --flags 000111 -o out2 " + sub + "/van.log");
  EXPECT_TRUE(FilesIn(Path("out2")).empty());
  EXPECT_EQ(FilesIn(Path(sub)), (Files{{"van.log", log}}));
  return refused;
}

// A read-only log in a read-only folder, the output folder elsewhere;
// without --keep-log, exit 1 and the log not found.
TEST_F(EdgesTest, KeptLogNeedsOnlyReadAccessInOrikanCli) {
  const std::string log = testing::SessionLog();
  ASSERT_EQ(::mkdir(Path("logs").c_str(), 0755), 0);
  PutLogAt(Path("logs/van.log"), log, 0444);
  ASSERT_EQ(::chmod(Path("logs").c_str(), 0555), 0);
  const CliResult refused = ExpectKeptLogConverts("logs", log);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "orikan-cli: [logs/van.log] が見つかりません.\n");
  EXPECT_EQ(ModeOf(Path("logs/van.log")), 0444u);
}

// A folder bound read-only over another (mount --bind, then remount ro);
// unmounted when it goes. Needs root and a system that allows it.
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::string& from, const std::string& at) : at_(at) {
    const std::string cmd = "mount --bind '" + from + "' '" + at +
                            "' 2>/dev/null && mount -o remount,bind,ro '" + at +
                            "' 2>/dev/null";
    mounted_ = std::system(cmd.c_str()) == 0;
    if (!mounted_) Unmount();  // a bind left writable
  }
  ~ReadOnlyMount() { Unmount(); }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  void Unmount() { std::system(("umount '" + at_ + "' 2>/dev/null").c_str()); }
  std::string at_;
  bool mounted_ = false;
};

// A log on a read-only mount keeps its write bits, but nothing there can
// be written; without --keep-log the run stops before writing anything.
TEST_F(EdgesTest, KeptLogOnAReadOnlyMount) {
  const std::string log = testing::SessionLog();
  for (const char* sub : {"src", "ro"})
    ASSERT_EQ(::mkdir(Path(sub).c_str(), 0755), 0);
  PutLogAt(Path("src/van.log"), log, 0644);
  ReadOnlyMount mount(Path("src"), Path("ro"));
  if (!mount.mounted()) GTEST_SKIP() << "no read-only bind mount here";
  ASSERT_NE(::access(Path("ro/van.log").c_str(), W_OK), 0);
  EXPECT_NE(ExpectKeptLogConverts("ro", log).status, 0);
}

}  // namespace
}  // namespace orikan
