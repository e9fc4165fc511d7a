// DryRunEnv: answers about files it was not asked to change as the real
// Env does, keeps every write, rename and deletion to itself (the folder
// stays as it was), shows the run the state it made, and keeps the account
// of each run's changes.
#include "platform/dry_run_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace orikan {
namespace {

class DryRunEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orikan_dry_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string P(const std::string& name) const { return dir_ + name; }
  void Put(const std::string& name, const std::string& bytes,
           mode_t mode = 0644) const {
    const std::string p = P(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  // The content of `path` through `env`; "<absent>" when it does not open.
  static std::string Read(Env& env, const std::string& path) {
    int error = 0;
    std::unique_ptr<File> f = env.Open(path, OpenMode::kRead, &error);
    if (!f) return "<absent>";
    std::string out;
    char buf[7];  // small, so reads cross the real part's end
    for (long n; (n = f->Read(buf, sizeof buf)) > 0;) out.append(buf, n);
    f->Close();
    return out;
  }
  static bool Write(Env& env, const std::string& path, OpenMode mode,
                    const std::string& bytes, int* error) {
    std::unique_ptr<File> f = env.Open(path, mode, error);
    return f && f->Write(bytes.data(), bytes.size()) && f->Close();
  }
  // Every name in the folder with its bytes, as the disk has them.
  std::vector<std::string> Disk() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string() + "=" +
                    Read(real_, e.path().string()));
    std::sort(out.begin(), out.end());
    return out;
  }

  Env& real_ = *DefaultEnv();
  std::string dir_;
};

// For entries it was not asked to change, every question has the real
// Env's answer (the error number included), whatever the kind of entry.
TEST_F(DryRunEnvTest, AnswersAsTheRealEnvAboutUntouchedEntries) {
  Put("plain", "x");
  Put("readonly", "x", 0444);
  Put("group_write_bit", "x", 0464);
  ASSERT_EQ(::mkdir(P("dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("plain", P("link_to_plain").c_str()), 0);
  ASSERT_EQ(::symlink("missing", P("dangling").c_str()), 0);
  DryRunEnv dry(real_);
  const std::string paths[] = {
      P("plain"),   P("readonly"), P("group_write_bit"), P("link_to_plain"),
      P("dir"),     P("dir/"),     P("fifo"),            P("missing"),
      P("dangling"), P("plain/x"), P("missing/x"),       "/dev/null",
      "",
  };
  for (const std::string& p : paths) {
    int real_error = -1, dry_error = -1;
    EXPECT_EQ(dry.FileExists(p, &dry_error), real_.FileExists(p, &real_error))
        << p;
    EXPECT_EQ(dry_error, real_error) << p;
    real_error = dry_error = -1;
    EXPECT_EQ(dry.CanReadFile(p, &dry_error),
              real_.CanReadFile(p, &real_error))
        << p;
    EXPECT_EQ(dry_error, real_error) << p;
    EXPECT_EQ(dry.CanWriteFile(p), real_.CanWriteFile(p)) << p;
    EXPECT_EQ(dry.EntryExists(p), real_.EntryExists(p)) << p;
    EXPECT_EQ(dry.FileSize(p), real_.FileSize(p)) << p;
    EXPECT_EQ(Read(dry, p), Read(real_, p)) << p;
  }
}

// A run's changes live in the overlay: the run sees them, the disk never
// does; refusals are the real ones.
TEST_F(DryRunEnvTest, ChangesStayInTheOverlay) {
  Put("main.log", "old\r\n");
  Put("van.log", "session\r\n");
  Put("gone.txt", "bye");
  Put("readonly.log", "ro", 0444);
  const std::vector<std::string> disk = Disk();
  DryRunEnv dry(real_);
  dry.BeginRun();
  int error = 0;

  ASSERT_TRUE(Write(dry, P("main.log"), OpenMode::kAppend, "new\r\n", &error));
  EXPECT_EQ(Read(dry, P("main.log")), "old\r\nnew\r\n");
  // The same file by another spelling.
  EXPECT_EQ(Read(dry, dir_ + "./main.log"), "old\r\nnew\r\n");
  EXPECT_EQ(Read(dry, dir_ + "/main.log"), "old\r\nnew\r\n");
  EXPECT_EQ(dry.FileSize(P("main.log")), 10);
  ASSERT_TRUE(Write(dry, P("made.log"), OpenMode::kCreate, "a\r\nb\r\n", &error));
  EXPECT_TRUE(dry.FileExists(P("made.log"), &error));
  EXPECT_EQ(Read(dry, P("made.log")), "a\r\nb\r\n");
  ASSERT_TRUE(dry.Rename(P("van.log"), P("van.old"), &error));
  EXPECT_FALSE(dry.EntryExists(P("van.log")));
  EXPECT_EQ(Read(dry, P("van.old")), "session\r\n");
  ASSERT_TRUE(dry.Delete(P("gone.txt"), &error));
  EXPECT_FALSE(dry.FileExists(P("gone.txt"), &error));
  EXPECT_EQ(Read(dry, P("gone.txt")), "<absent>");
  EXPECT_FALSE(dry.Delete(P("gone.txt"), &error));
  EXPECT_EQ(error, kIoFileNotFound);
  int sync_error = 0;
  EXPECT_FALSE(dry.Sync(P("gone.txt"), &sync_error));
  EXPECT_TRUE(dry.Sync(P("made.log"), &sync_error));
  EXPECT_TRUE(dry.Sync(dir_, &sync_error));

  // A file without a name, named as work done ahead names its file, and a
  // work file made afresh, then removed: nothing of the last is told.
  std::unique_ptr<File> nameless = dry.OpenNameless(dir_, &error);
  ASSERT_NE(nameless, nullptr);
  ASSERT_TRUE(nameless->Write("x\n", 2));
  ASSERT_TRUE(nameless->Link(P("linked.tmp"), &error));
  ASSERT_TRUE(nameless->Rewind());
  char c = 0;
  EXPECT_EQ(nameless->Read(&c, 1), 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(Read(dry, P("linked.tmp")), "x\n");
  ASSERT_TRUE(Write(dry, P("work.$$$"), OpenMode::kCreateTemp, "w", &error));
  ASSERT_TRUE(dry.Delete(P("work.$$$"), &error));

  // The real refusals: read-only, missing, missing folder.
  EXPECT_FALSE(Write(dry, P("readonly.log"), OpenMode::kAppend, "x", &error));
  EXPECT_EQ(error, kIoAccessDenied);
  EXPECT_FALSE(Write(dry, P("readonly.log"), OpenMode::kCreateTemp, "x", &error));
  EXPECT_EQ(error, kIoAccessDenied);
  EXPECT_FALSE(Write(dry, P("none.log"), OpenMode::kAppend, "x", &error));
  EXPECT_EQ(error, kIoFileNotFound);
  EXPECT_FALSE(Write(dry, P("no/dir.log"), OpenMode::kCreate, "x", &error));
  EXPECT_EQ(error, kIoPathNotFound);

  // The listing and the times are those of the state the run made.
  std::vector<std::string> names;
  ASSERT_TRUE(dry.ListDirectory(dir_, &names, &error));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"linked.tmp", "made.log",
                                             "main.log", "readonly.log",
                                             "van.old"}));
  int64_t log_ns = 0, copy_ns = 0, size = 0;
  ASSERT_TRUE(dry.Stamp(P("van.old"), &log_ns, &size));
  EXPECT_EQ(log_ns, 812930700LL * 1000000000);  // a rename keeps the time
  ASSERT_TRUE(dry.CopyModTime(P("van.old"), P("made.log")));
  ASSERT_TRUE(dry.Stamp(P("made.log"), &copy_ns, &size));
  EXPECT_EQ(copy_ns, log_ns);
  EXPECT_EQ(size, 6);

  EXPECT_EQ(Disk(), disk);  // the folder as it was

  const std::vector<DryRunChange> changes = dry.Changes();
  struct Want {
    const char* name;
    DryRunChange::Kind kind;
    bool existed;
    int64_t lines, bytes;
    const char* from;
  } want[] = {
      {"main.log", DryRunChange::kAppended, true, 1, 5, ""},
      {"made.log", DryRunChange::kCreated, false, 2, 6, ""},
      {"van.old", DryRunChange::kRenamed, false, -1, -1, "van.log"},
      {"gone.txt", DryRunChange::kDeleted, true, -1, -1, ""},
      {"linked.tmp", DryRunChange::kCreated, false, 1, 2, ""},
  };
  ASSERT_EQ(changes.size(), std::size(want));
  for (size_t i = 0; i < changes.size(); ++i) {
    const DryRunChange& got = changes[i];
    EXPECT_EQ(got.path, P(want[i].name)) << i;
    EXPECT_EQ(got.kind, want[i].kind) << got.path;
    EXPECT_EQ(got.existed, want[i].existed) << got.path;
    EXPECT_EQ(got.lines, want[i].lines) << got.path;
    EXPECT_EQ(got.bytes, want[i].bytes) << got.path;
    EXPECT_EQ(got.from, *want[i].from ? P(want[i].from) : "") << got.path;
  }

  // The next run starts from what this one left: main.log there, with the
  // next part counted from its new end; made.log made afresh.
  dry.BeginRun();
  ASSERT_TRUE(Write(dry, P("main.log"), OpenMode::kAppend, "\nnext\r\n", &error));
  ASSERT_TRUE(Write(dry, P("made.log"), OpenMode::kCreate, "c\r\n", &error));
  const std::vector<DryRunChange> next = dry.Changes();
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].kind, DryRunChange::kAppended);
  EXPECT_EQ(next[0].lines, 1);  // the LF alone ends no line
  EXPECT_EQ(next[0].bytes, 7);
  EXPECT_EQ(next[1].kind, DryRunChange::kReplaced);
  EXPECT_TRUE(next[1].existed);
  EXPECT_EQ(next[1].bytes, 3);
  EXPECT_EQ(Read(dry, P("main.log")), "old\r\nnew\r\n\nnext\r\n");
  EXPECT_EQ(Disk(), disk);
}

// A CR LF split between two writes is one line end; a UTF-8 copy (LF
// only) counts its LFs.
TEST_F(DryRunEnvTest, LineEndsAcrossWrites) {
  DryRunEnv dry(real_);
  int error = 0;
  std::unique_ptr<File> f = dry.Open(P("a"), OpenMode::kCreate, &error);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->Write("one\r", 4));
  ASSERT_TRUE(f->Write("\ntwo\r\n", 6));
  std::unique_ptr<File> g = dry.Open(P("b"), OpenMode::kCreate, &error);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->Write("one\ntwo\nthree\n", 14));
  const std::vector<DryRunChange> changes = dry.Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].lines, 2);
  EXPECT_EQ(changes[1].lines, 3);
}

// Threads of a run at once, each on its own files (as the engine uses an
// Env that allows threads): every byte lands, the disk stays as it was.
TEST_F(DryRunEnvTest, ThreadsOnTheirOwnFiles) {
  Put("shared.log", std::string(10000, 'r'));
  DryRunEnv dry(real_);
  ASSERT_TRUE(dry.ThreadSafe());
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      int error = 0;
      const std::string name = P("t" + std::to_string(t));
      std::unique_ptr<File> out =
          dry.Open(name, t % 2 ? OpenMode::kCreate : OpenMode::kCreateTemp,
                   &error);
      ASSERT_NE(out, nullptr);
      for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(out->Write("line\r\n", 6));
        if (i % 100 == 0) {
          EXPECT_EQ(Read(dry, P("shared.log")).size(), 10000u);
        }
        EXPECT_TRUE(dry.EntryExists(name));
      }
      std::unique_ptr<File> ahead = dry.OpenNameless(dir_, &error);
      ASSERT_NE(ahead, nullptr);
      ASSERT_TRUE(ahead->Write("x", 1));
      ASSERT_TRUE(ahead->Link(name + ".ahead", &error));
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 6; ++t)
    EXPECT_EQ(dry.FileSize(P("t" + std::to_string(t))), 3000);
  EXPECT_EQ(dry.Changes().size(), 12u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"shared.log"});
}

}  // namespace
}  // namespace orikan
