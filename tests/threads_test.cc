// A run whose passes use threads of their own (the lines read ahead, the
// output written behind, the listings and the long-line copy made ahead)
// leaves the same files and console as a run without threads: complete,
// stopped at any moment, or cut by a failing write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/run.h"
#include "engine/io/write_behind.h"
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sample_session.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using Files = std::map<std::string, std::string>;

// One long session: the sample session's visits again and again before its
// log-out, with long lines here and there, so that every ring of pieces and
// buffers goes round many times.
std::string LongSession(int rounds) {
  const std::string one = testing::SessionLog();
  const size_t body =
      one.find(testing::Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)"));
  const size_t tail = one.find(testing::Sjis("ご利用ありがとうございました"));
  std::string log = one.substr(0, body);
  for (int i = 0; i < rounds; ++i) {
    log += one.substr(body, tail - body);
    if (i % 7 == 0) log += std::string(300 + i % 200, 'x') + "\r\n";
  }
  return log + one.substr(tail);
}

bool StartsWith(const std::string& whole, const std::string& part) {
  return whole.compare(0, part.size(), part) == 0;
}

class ThreadsTest : public testing::RunFixture {
 protected:
  // The log with a fixed time stamp, so that runs a minute apart write the
  // same separator lines.
  void PutLog(const std::string& log) {
    WriteFile("van.log", log);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("van.log").c_str(), times, 0), 0);
  }
  struct Outcome {
    testing::RunResult result;
    Files files;
  };
  // One run on `log` over `env`, with Esc on poll `esc_at` and a stop asked
  // for from outside at check `stop_at` (0: none).
  Outcome RunOn(Env& env, const std::string& log, uint16_t flags, long esc_at,
                long stop_at = 0) {
    ClearDirectory();
    PutLog(log);
    console_.Reset();
    if (esc_at > 0) console_.PressOnPoll(esc_at, kKeyEsc);
    if (stop_at > 0) console_.RequestStopOnCheck(stop_at);
    env_ = &env;
    RunInputs inputs;
    inputs.flags = flags;
    inputs.today_log = Path("today.log");
    testing::RunResult r = Convert(inputs);
    env_ = DefaultEnv();
    return {r, SnapshotDirectory()};
  }
};

TEST_F(ThreadsTest, SameFilesConsoleAndStopsWithAndWithoutThreads) {
  const std::string log = LongSession(2500);
  testing::ForwardingEnv threads(true), no_threads(false);
  const uint16_t kFlagRows[] = {kListArticleIds | kListMailIds | kListOltIds,
                                kSequentialMode | kListOltIds,
                                kIgnoreEditionNo | kNotEditionOltFile};
  for (uint16_t flags : kFlagRows) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const Outcome alone = RunOn(no_threads, log, flags, 0);
    const long polls = console_.polls();
    const Outcome with = RunOn(threads, log, flags, 0);
    ASSERT_TRUE(alone.result.completed) << alone.result.console;
    ASSERT_TRUE(with.result.completed) << with.result.console;
    EXPECT_EQ(with.result.console, alone.result.console);
    EXPECT_EQ(console_.polls(), polls);
    EXPECT_GT(with.files.at("today.log").size(), 512u * 1024);
    EXPECT_EQ(with.files, alone.files);
    // An Esc at polls all through the run, the first and the last among
    // them, stops both runs with the same files and console.
    for (long at = 1; at <= polls; at += polls / 23 + 1) {
      SCOPED_TRACE("Esc on poll " + std::to_string(at));
      const Outcome a = RunOn(no_threads, log, flags, at);
      const Outcome b = RunOn(threads, log, flags, at);
      EXPECT_EQ(b.result.stopped, a.result.stopped);
      EXPECT_EQ(b.result.console, a.result.console);
      ASSERT_EQ(b.files, a.files);
    }
  }
}

// A stop asked for from outside at any check of the after-pass (the
// edition made ahead taken, its lines appended to today's log, the
// listings): the log keeps its name, no file made ahead is left, and
// today's log ends with a whole line of what the complete run gives it.
TEST_F(ThreadsTest, StopAtAnyCheckAfterTheMainPassLeavesNothingMadeAhead) {
  const std::string log = LongSession(2500);
  const uint16_t flags = kListArticleIds | kListOltIds;
  testing::ForwardingEnv threads(true);
  const Outcome whole = RunOn(threads, log, flags, 0);
  ASSERT_TRUE(whole.result.completed) << whole.result.console;
  const long checks = console_.stop_checks();
  ASSERT_GT(checks, 3);
  const std::string& today = whole.files.at("today.log");
  ASSERT_GT(today.size(), 2u * 64 * 1024);  // its lines come in pieces
  for (long n = 1; n <= checks; ++n) {
    SCOPED_TRACE("stop at check " + std::to_string(n));
    const Outcome stopped = RunOn(threads, log, flags, 0, n);
    const testing::RunResult& r = stopped.result;
    ASSERT_TRUE(r.stopped) << r.console;
    EXPECT_EQ(r.kind, RunStop::kUserAbort);
    const Files& files = stopped.files;
    EXPECT_EQ(files.at("van.log"), log);
    // Every stop removes the work files the run made; work made ahead has
    // no name to leave.
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(name.find('$'), std::string::npos) << name << " left";
    }
    const std::string& cut = files.at("today.log");
    EXPECT_TRUE(StartsWith(today, cut)) << cut.size() << " of " << today.size();
    EXPECT_EQ(cut.substr(cut.size() - 2), "\r\n");
  }
}

// A file whose n-th write (counted over its life) fails with EIO.
class FailingFile : public File {
 public:
  FailingFile(std::unique_ptr<File> base, int fail_at)
      : base_(std::move(base)), fail_at_(fail_at) {}
  long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
  bool Write(const char* buf, size_t n) override {
    if (++writes_ == fail_at_) {
      errno = EIO;
      return false;
    }
    return base_->Write(buf, n);
  }
  bool Close() override { return base_->Close(); }
  bool Rewind() override { return base_->Rewind(); }
  bool Link(std::string_view path, int* error) override {
    return base_->Link(path, error);
  }

 private:
  std::unique_ptr<File> base_;
  const int fail_at_;
  int writes_ = 0;
};

// The POSIX Env where work made ahead cannot write its files: the first
// write to every file without a name fails.
class NoEditionAheadEnv : public testing::ForwardingEnv {
 public:
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    std::unique_ptr<File> file = ForwardingEnv::OpenNameless(dir, error);
    if (!file) return nullptr;
    return std::make_unique<FailingFile>(std::move(file), 1);
  }
};

// An edition made ahead that ends early (here: at once) leaves the run to
// make it at its turn: the talks written after it are not waited on, and
// the run ends as without threads.
TEST_F(ThreadsTest, EditionLostAheadIsMadeAtItsTurn) {
  const std::string log = LongSession(2500);
  const uint16_t flags = kListOltIds;
  testing::ForwardingEnv no_threads(false);
  NoEditionAheadEnv lost;
  const Outcome alone = RunOn(no_threads, log, flags, 0);
  const Outcome with = RunOn(lost, log, flags, 0);
  ASSERT_TRUE(alone.result.completed) << alone.result.console;
  ASSERT_TRUE(with.result.completed) << with.result.console;
  EXPECT_GT(with.files.at("olt.log").size(), 256u * 1024);  // past its pipe
  EXPECT_EQ(with.result.console, alone.result.console);
  EXPECT_EQ(with.files, alone.files);
}

// The POSIX Env where the n-th write to each file named `name` fails: the
// disk fails alike for the edition made ahead (in files without a name).
class FailingWriteEnv : public testing::ForwardingEnv {
 public:
  FailingWriteEnv(bool thread_safe, std::string name, int fail_at)
      : ForwardingEnv(thread_safe), name_(std::move(name)), fail_at_(fail_at) {}
  std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                             int* error) override {
    std::unique_ptr<File> file = ForwardingEnv::Open(path, mode, error);
    if (file && mode != OpenMode::kRead && path.ends_with(name_))
      return std::make_unique<FailingFile>(std::move(file), fail_at_);
    return file;
  }
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    std::unique_ptr<File> file = ForwardingEnv::OpenNameless(dir, error);
    if (file && name_ == "olttmp2.$$$")
      return std::make_unique<FailingFile>(std::move(file), fail_at_);
    return file;
  }

 private:
  const std::string name_;
  const int fail_at_;
};

// A write that fails stops the run at a place set by the data, not by
// timing: the next hand-over, flush or close of the failing file. So runs
// with threads, repeated, and the run without threads leave the same files,
// console and report; no file gets anything out of its order, and none
// more than the whole run writes.
TEST_F(ThreadsTest, AFailingWriteStopsTheRunAtThePlaceTheDataSets) {
  const std::string log = LongSession(2500);
  const uint16_t flags = kListArticleIds | kListOltIds;
  testing::ForwardingEnv threads(true);
  const Outcome whole = RunOn(threads, log, flags, 0);
  ASSERT_TRUE(whole.result.completed) << whole.result.console;
  struct Row {
    const char* file;
    int write;
  };
  for (const Row& row :
       {Row{"today.log", 1}, Row{"today.log", 9}, Row{"main.log", 1},
        Row{"TUSHIN.LOG", 2}, Row{"mail.log", 1}, Row{"olttmp.$$$", 2},
        Row{"olttmp2.$$$", 1}, Row{"id.lst", 1}}) {
    SCOPED_TRACE(std::string(row.file) + ", write " +
                 std::to_string(row.write));
    FailingWriteEnv alone_env(false, row.file, row.write);
    const Outcome alone = RunOn(alone_env, log, flags, 0);
    ASSERT_TRUE(alone.result.stopped) << alone.result.console;
    EXPECT_EQ(alone.result.kind, RunStop::kIoError);
    EXPECT_EQ(alone.files.at("van.log"), log);
    for (int repeat = 0; repeat < 5; ++repeat) {
      SCOPED_TRACE("with threads, repeat " + std::to_string(repeat));
      FailingWriteEnv with_env(true, row.file, row.write);
      const Outcome with = RunOn(with_env, log, flags, 0);
      ASSERT_TRUE(with.result.stopped) << with.result.console;
      EXPECT_EQ(with.result.kind, RunStop::kIoError);
      EXPECT_EQ(with.result.io_code, alone.result.io_code);
      EXPECT_EQ(with.result.io_file, alone.result.io_file);
      EXPECT_EQ(with.result.console, alone.result.console);
      EXPECT_EQ(with.files, alone.files);
    }
    for (const auto& [name, bytes] : alone.files) {
      if (name == "van.log") continue;
      const auto it = whole.files.find(name);
      const std::string& made =
          it == whole.files.end() ? std::string() : it->second;
      EXPECT_TRUE(StartsWith(made, bytes))
          << name << ": " << bytes.size() << " bytes, whole run "
          << made.size();
    }
  }
}

// ----- WriteBehind on its own -----

// Files that note every write, in one shared order.
struct WriteLog {
  std::vector<std::string> writes;  // "file:bytes"
};
class NotingFile : public File {
 public:
  NotingFile(WriteLog& log, std::string name, int fail_at = 0)
      : log_(log), name_(std::move(name)), fail_at_(fail_at) {}
  long Read(char*, size_t) override { return -1; }
  bool Write(const char* buf, size_t n) override {
    if (++writes_ == fail_at_) {
      errno = ENOSPC;
      return false;
    }
    log_.writes.push_back(name_ + ":" + std::string(buf, n));
    return true;
  }
  bool Close() override { return true; }

 private:
  WriteLog& log_;
  const std::string name_;
  const int fail_at_;
  int writes_ = 0;
};

std::vector<char> Buffer(const std::string& text) {
  std::vector<char> bytes(WriteBehind::kBufferBytes);
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

// With threads and without, the same writes in the same order.
TEST(WriteBehindTest, WritesInTheOrderHandedOver) {
  for (bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "with threads" : "without");
    testing::ForwardingEnv env(threads);
    WriteLog log;
    NotingFile a(log, "a"), b(log, "b");
    std::vector<std::string> handed;
    {
      std::unique_ptr<WriteBehind> behind = WriteBehind::Start(env);
      EXPECT_EQ(behind->threaded(), threads);
      for (int i = 0; i < 100; ++i) {
        const bool to_b = i % 3 == 0;
        const std::string text = std::to_string(i);
        std::vector<char> bytes = Buffer(text);
        const uint64_t ticket =
            behind->Hand(to_b ? &b : &a, to_b ? "b" : "a", bytes, text.size());
        EXPECT_EQ(bytes.size(), WriteBehind::kBufferBytes);  // a buffer back
        handed.push_back((to_b ? "b:" : "a:") + text);
        if (i == 50) {
          behind->WaitFor(ticket);
          EXPECT_EQ(log.writes.size(), 51u);
        }
      }
    }  // the end writes what is left
    EXPECT_EQ(log.writes, handed);
  }
}

// A failed write shows where the data puts it, whatever the timing, with
// threads as without: at the hand-over 64 after it, or at an earlier wait
// for a later hand-over (a flush, a close). Nothing more reaches that
// file; the other file gets everything, the stop's flush included.
TEST(WriteBehindTest, AFailedWriteShowsWhereTheDataPutsIt) {
  for (bool threads : {false, true}) {
    for (bool flush : {false, true}) {
      SCOPED_TRACE(std::string(threads ? "with threads" : "without") +
                   (flush ? ", a flush at hand-over 11" : ""));
      testing::ForwardingEnv env(threads);
      WriteLog log;
      NotingFile good(log, "good"), bad(log, "bad", 2);
      std::unique_ptr<WriteBehind> behind = WriteBehind::Start(env);
      int thrown_at = -1;
      std::vector<std::string> expected;
      for (int i = 0; i < 100 && thrown_at < 0; ++i) {
        const std::string text = std::to_string(i);
        std::vector<char> bytes = Buffer(text);
        try {
          const bool to_bad = i % 2 == 1;
          const uint64_t ticket =
              behind->Hand(to_bad ? &bad : &good,
                           to_bad ? "bad.log" : "good.log", bytes, text.size());
          if (!to_bad || i == 1) expected.push_back((to_bad ? "bad:" : "good:") + text);
          if (flush && i == 10) behind->WaitFor(ticket);
        } catch (const IoFailure& failure) {
          thrown_at = i;
          EXPECT_EQ(failure.code, kIoWriteError);
          EXPECT_EQ(failure.place, kPlaceWrite);
          EXPECT_EQ(failure.file, "bad.log");
          EXPECT_EQ(failure.os_error, ENOSPC);
        }
      }
      // bad's second write (hand-over 4, i = 3) failed.
      EXPECT_EQ(thrown_at, flush ? 10 : 3 + 64);
      std::vector<char> bytes = Buffer("last");
      behind->WaitForQuietly(behind->HandQuietly(&good, "good.log", bytes, 4));
      expected.push_back("good:last");
      EXPECT_THROW(behind->WaitForAll(), IoFailure);
      EXPECT_EQ(log.writes, expected);
    }
  }
}

}  // namespace
}  // namespace orikan
