// The POSIX Env: DOS-like file attributes on Linux, open modes, error
// numbers, free space, "the same file", and the write loop.
#include "platform/env_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testlib/fault_env.h"

namespace orikan {
namespace {

// Fixture that gives each test its own new folder under /tmp and remembers the working directory,
// since a test may change into that folder. The helpers make and inspect files with plain system
// calls rather than through the Env, so a mistake in the Env cannot hide itself. The helpers that
// make things use ASSERT, which returns from the helper alone: the calling test runs on after such
// a failure.
class EnvPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters in place, so this must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/orikan_env_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // The trailing slash is part of dir_: P() simply appends a name, and several tests pass dir_
    // itself as the folder.
    dir_ = std::string(tmpl) + "/";
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    old_cwd_ = cwd;
  }
  void TearDown() override {
    // Leave the folder before removing it; a test that changed into it would otherwise have its
    // working directory deleted from under the process.
    ASSERT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return dir_ + name; }
  void Put(const std::string& name, const std::string& bytes,
           mode_t mode = 0644) const {
    // Removing the name first gives a new inode on each call. A second Put therefore works over a
    // read-only file, and it does not write through a link left at the name.
    const std::string p = P(name);
    ::unlink(p.c_str());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // The mode is set after writing because it may lack the write bit, as 0444 does. chmod is also
    // not subject to the umask, so the file gets exactly the bits asked for.
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }
  // Any failed open gives "<absent>", so an unreadable file looks the same as a missing one. A
  // read error ends the loop and returns the bytes gathered so far.
  std::string Get(const std::string& name) const {
    std::string out;
    const int fd = ::open(P(name).c_str(), O_RDONLY);
    if (fd < 0) return "<absent>";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof(buf))) > 0) out.append(buf, n);
    ::close(fd);
    return out;
  }
  void MakeDir(const std::string& name) const {
    ASSERT_EQ(::mkdir(P(name).c_str(), 0755), 0);
  }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), P(name).c_str()), 0);
  }

  // A reference to what DefaultEnv() returns; the fixture does not delete it. Tests that need
  // their own I/O layer build a separate Env with NewPosixEnv.
  Env& env_ = *DefaultEnv();
  std::string dir_;
  std::string old_cwd_;
};

TEST_F(EnvPosixTest, FileExistsOnlyForWritableRegularFiles) {
  Put("plain", "x");
  Put("readonly", "x", 0444);
  // 0464 gives the owner read only and the group read and write. The kernel checks the owner class
  // first, so an owner who is not root is denied although a write bit is set.
  Put("group_write_bit", "x", 0464);
  MakeDir("dir");
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);
  Link("plain", "link_to_plain");
  Link("missing", "dangling");
  Link("readonly", "link_to_readonly");
  // Root passes the kernel's mode checks, so the expected result of some cases depends on who runs
  // the test.
  const bool root = ::geteuid() == 0;
  // `error`: the I/O number when the question cannot be answered; absence
  // (nothing there, or a file of another kind or mode) is no error.
  struct Case {
    // A std::string, not a char pointer, so that a case can hold a NUL in the middle. Cut at the
    // NUL, "plain\0x" would name the existing file "plain"; the expected answer is false.
    std::string path;
    bool want;
    int error;
  } cases[] = {
      {P("plain"), true, 0},
      // Not read-only; opening it for writing needs root, though, and a
      // denied open says nothing about whether the file is there.
      {P("group_write_bit"), root, root ? 0 : kIoAccessDenied},
      {P("link_to_plain"), true, 0},
      {P("readonly"), false, 0},
      {P("link_to_readonly"), false, 0},
      {P("dir"), false, 0},
      {P("dir/"), false, 0},
      {P("fifo"), false, 0},
      {P("missing"), false, 0},
      {P("dangling"), false, 0},
      {P("plain/x"), false, 0},
      {P("missing/x"), false, 0},
      {"/dev/null", false, 0},
      {"", false, 0},
      {P("plain") + std::string(1, '\0') + "x", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1, a value no case expects, proves that the call stores a number in every
    // case, including 0 when there is no error.
    int error = -1;
    EXPECT_EQ(env_.FileExists(c.path, &error), c.want) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

// A file that is only read may be read-only, in a read-only folder; it
// must still be a regular file, and a question that cannot be answered is
// told apart from absence as for FileExists.
TEST_F(EnvPosixTest, CanReadFileForRegularFilesOfAnyMode) {
  Put("plain", "x");
  Put("readonly", "x", 0444);
  Put("unreadable", "x", 0200);
  MakeDir("dir");
  MakeDir("ro_dir");
  Put("ro_dir/readonly", "x", 0444);
  // The folder loses its write bit only after the file is in it; the other way round, Put could
  // not create the file unless run by root.
  ASSERT_EQ(::chmod(P("ro_dir").c_str(), 0555), 0);
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);
  Link("readonly", "link_to_readonly");
  Link("missing", "dangling");
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string path;
    bool want;
    int error;
  } cases[] = {
      {P("plain"), true, 0},
      {P("readonly"), true, 0},
      {P("ro_dir/readonly"), true, 0},
      {P("link_to_readonly"), true, 0},
      // Reading it needs root; a denied open leaves the question open.
      {P("unreadable"), root, root ? 0 : kIoAccessDenied},
      {P("dir"), false, 0},
      {P("fifo"), false, 0},
      {P("missing"), false, 0},
      {P("dangling"), false, 0},
      {P("plain/x"), false, 0},
      {"/dev/null", false, 0},
      {"", false, 0},
      {P("plain") + std::string(1, '\0') + "x", false, 0},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(env_.CanReadFile(c.path, &error), c.want) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // Give the write bit back, or TearDown could not remove the file inside when the test is not run
  // by root.
  ASSERT_EQ(::chmod(P("ro_dir").c_str(), 0755), 0);
}

TEST_F(EnvPosixTest, CanWriteFileWithoutChangingAnything) {
  Put("plain", "x");
  // The refusal is expected from root as well, whom the kernel would let write. The answer thus
  // has to come from the mode bits and not from a trial open alone.
  Put("readonly", "x", 0444);
  MakeDir("dir");
  Link("missing", "dangling_here");
  // A relative link target is resolved from the folder of the link, so this one points into a
  // folder "nowhere" that does not exist, and no file could be created there.
  Link("nowhere/olt.log", "dangling_into_missing_folder");
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {"plain", true},           {"absent", true},
      {"dangling_here", true},   {"readonly", false},
      {"dir", false},            {"dangling_into_missing_folder", false},
      {"nowhere/x", false},      {"plain/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(env_.CanWriteFile(P(c.name)), c.want) << c.name;
  // Asking must leave no trace: neither the absent name nor the target of the dangling link may
  // have been created by the check.
  EXPECT_FALSE(env_.EntryExists(P("absent")));
  EXPECT_FALSE(env_.EntryExists(P("missing")));
  EXPECT_EQ(Get("plain"), "x");
}

TEST_F(EnvPosixTest, ListDirectoryNamesEveryEntry) {
  Put("a", "");
  MakeDir("sub");
  Link("a", "link");
  std::vector<std::string> names;
  int error = 0;
  ASSERT_TRUE(env_.ListDirectory(dir_, &names, &error));
  // A directory is read in no particular order, so the names are sorted before comparing. The
  // exact match also shows that "." and ".." are left out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "link", "sub"}));
  EXPECT_FALSE(env_.ListDirectory(P("missing"), &names, &error));
  EXPECT_EQ(error, kIoFileNotFound);
}

TEST_F(EnvPosixTest, WorkFilesAreMadeAfreshBehindNoLink) {
  // A hard link or a symbolic link at a work name loses its name; the
  // file behind it keeps every byte.
  Put("user_file", "precious");
  // A hard link shares its inode with user_file. Emptying the file in place would destroy the
  // user's bytes too, so the name has to be unlinked and a new file made.
  ASSERT_EQ(::link(P("user_file").c_str(), P("hard").c_str()), 0);
  Link("user_file", "soft");
  for (const char* name : {"hard", "soft"}) {
    int error = 0;
    auto f = env_.Open(P(name), OpenMode::kCreateTemp, &error);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_TRUE(f->Write("work", 4));
    EXPECT_TRUE(f->Close());
    EXPECT_EQ(Get(name), "work") << name;
  }
  EXPECT_EQ(Get("user_file"), "precious");
  // A read-only file or a directory at the name is refused, and stays.
  Put("readonly", "keep", 0444);
  MakeDir("dir");
  for (const char* name : {"readonly", "dir"}) {
    int error = 0;
    EXPECT_EQ(env_.Open(P(name), OpenMode::kCreateTemp, &error), nullptr);
    EXPECT_EQ(error, kIoAccessDenied) << name;
    // The refusal must come before any unlink, or the read-only file would already be gone when
    // the error is returned.
    EXPECT_TRUE(env_.EntryExists(P(name)));
  }
  EXPECT_EQ(Get("readonly"), "keep");
}

TEST_F(EnvPosixTest, LockFileIsHeldOncePerFile) {
  std::unique_ptr<DirLock> first, second;
  EXPECT_EQ(env_.LockFile(P("today.log"), &first), LockResult::kHeld);
  EXPECT_TRUE(env_.EntryExists(P("today.log")));
  // Both requests come from one process, yet the second is refused. Classic fcntl record locks
  // would not do this, because they never conflict within the process that owns them.
  EXPECT_EQ(env_.LockFile(P("today.log"), &second), LockResult::kBusy);
  // Destroying the DirLock releases the lock; the file stays, and the next LockFile takes the lock
  // on the same name.
  first.reset();
  EXPECT_EQ(env_.LockFile(P("today.log"), &second), LockResult::kHeld);
}

// The table separates a missing last name (kIoFileNotFound) from a folder part that is missing or
// is a plain file (kIoPathNotFound). A directory counts as not found when opened for reading, but
// as access denied when opened for creating or appending.
TEST_F(EnvPosixTest, OpenModesAndTheirFailures) {
  Put("old", "old contents");
  Put("readonly", "keep", 0444);
  MakeDir("dir");
  struct Case {
    std::string path;
    OpenMode mode;
    int want_error;  // 0: opens
  } cases[] = {
      {P("old"), OpenMode::kRead, 0},
      {P("missing"), OpenMode::kRead, kIoFileNotFound},
      {P("nodir/x"), OpenMode::kRead, kIoPathNotFound},
      {P("old/x"), OpenMode::kRead, kIoPathNotFound},
      {P("dir"), OpenMode::kRead, kIoFileNotFound},
      {"/dev/null", OpenMode::kRead, kIoFileNotFound},
      {P("readonly"), OpenMode::kRead, 0},
      {P("readonly"), OpenMode::kCreate, kIoAccessDenied},
      {P("readonly"), OpenMode::kAppend, kIoAccessDenied},
      {P("missing"), OpenMode::kAppend, kIoFileNotFound},
      {P("nodir/x"), OpenMode::kAppend, kIoPathNotFound},
      {P("nodir/x"), OpenMode::kCreate, kIoPathNotFound},
      {P("dir"), OpenMode::kCreate, kIoAccessDenied},
      {P("dir"), OpenMode::kAppend, kIoAccessDenied},
  };
  for (const Case& c : cases) {
    int error = -1;
    auto file = env_.Open(c.path, c.mode, &error);
    EXPECT_EQ(file != nullptr, c.want_error == 0)
        << c.path << " mode " << static_cast<int>(c.mode);
    if (c.want_error != 0) {
      EXPECT_EQ(error, c.want_error)
          << c.path << " mode " << static_cast<int>(c.mode);
    }
  }
  EXPECT_EQ(Get("readonly"), "keep");  // refused before it was emptied
  // Neither kRead nor kAppend creates a file: the name both were tried on is still absent.
  EXPECT_EQ(Get("missing"), "<absent>");
}

TEST_F(EnvPosixTest, CreateEmptiesAppendAddsReadReads) {
  Put("f", "old contents");
  int error = 0;
  auto w = env_.Open(P("f"), OpenMode::kCreate, &error);
  ASSERT_NE(w, nullptr);
  // The old contents are gone as soon as kCreate opens the file, before the first Write.
  EXPECT_EQ(Get("f"), "");
  ASSERT_TRUE(w->Write("one", 3));
  ASSERT_TRUE(w->Close());
  auto a = env_.Open(P("f"), OpenMode::kAppend, &error);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->Write("two", 3));
  ASSERT_TRUE(a->Close());
  EXPECT_EQ(Get("f"), "onetwo");

  auto r = env_.Open(P("f"), OpenMode::kRead, &error);
  ASSERT_NE(r, nullptr);
  char buf[16];
  EXPECT_EQ(r->Read(buf, sizeof(buf)), 6);
  // Read returns the number of bytes it got, 6 for "onetwo", and 0 at the end of the file.
  EXPECT_EQ(r->Read(buf, sizeof(buf)), 0);
  EXPECT_TRUE(r->Close());

  auto created = env_.Open(P("new"), OpenMode::kCreate, &error);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(env_.FileExists(P("new"), &error));
}

// On Linux each write to /dev/full fails with ENOSPC, while opening it succeeds. The failure must
// be reported by Write itself and not held back until Close.
TEST_F(EnvPosixTest, WriteToAFullDeviceFails) {
  int error = 0;
  auto full = env_.Open("/dev/full", OpenMode::kCreate, &error);
  ASSERT_NE(full, nullptr) << error;
  EXPECT_FALSE(full->Write("x", 1));
}

// Writes at most 3 bytes per call and is interrupted before every other
// call; reads are interrupted once.
class ChoppyIo : public PosixIo {
 public:
  // Odd-numbered calls fail with EINTR and even-numbered ones write up to 3 bytes. The stall check
  // comes before the parity check, so a stalled object returns 0 on each call and never reports an
  // interruption.
  ssize_t Write(int fd, const void* buf, size_t n) override {
    ++calls;
    if (stall) return 0;
    if (calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, buf, n < 3 ? n : 3);
  }
  // The flag belongs to the object, not to a descriptor, so one interruption is spent on the first
  // read made through this ChoppyIo.
  ssize_t Read(int fd, void* buf, size_t n) override {
    if (!read_interrupted) {
      read_interrupted = true;
      errno = EINTR;
      return -1;
    }
    return ::read(fd, buf, n);
  }
  int calls = 0;
  bool stall = false;
  bool read_interrupted = false;
};

TEST_F(EnvPosixTest, WriteLoopsOverShortAndInterruptedWrites) {
  // Declared before the Env that uses it, so it is destroyed after it. The Env works through this
  // very object, which is why setting io.stall later affects files opened from then on.
  ChoppyIo io;
  auto env = NewPosixEnv(&io);
  int error = 0;
  auto w = env->Open(P("f"), OpenMode::kCreate, &error);
  ASSERT_NE(w, nullptr);
  const std::string text = "all of these twenty-nine bytes";
  // The text is 30 characters long, so it takes ten writes of 3 bytes, each after an EINTR: 20
  // calls in all. A loop that forgot to advance its pointer or treated EINTR as failure would show
  // here.
  ASSERT_TRUE(w->Write(text.data(), text.size()));
  ASSERT_TRUE(w->Close());
  EXPECT_EQ(Get("f"), text);

  auto r = env->Open(P("f"), OpenMode::kRead, &error);
  char buf[64];
  // The first read is interrupted, so getting the whole text from one Read call shows that it
  // tried again.
  EXPECT_EQ(r->Read(buf, sizeof(buf)), static_cast<long>(text.size()));

  io.stall = true;  // a write that makes no progress fails, it does not spin
  auto s = env->Open(P("g"), OpenMode::kCreate, &error);
  EXPECT_FALSE(s->Write("x", 1));
}

TEST_F(EnvPosixTest, FileSizeIs64Bit) {
  Put("f", "12345");
  EXPECT_EQ(env_.FileSize(P("f")), 5);
  EXPECT_EQ(env_.FileSize(P("missing")), -1);
  // The widening comes before the shift: 5 << 30 is 5368709120, too large for a 32-bit int.
  // truncate extends the file with a hole, so the test needs no such space on disk.
  const int64_t big = int64_t{5} << 30;  // a sparse 5 GiB file
  ASSERT_EQ(::truncate(P("f").c_str(), big), 0);
  EXPECT_EQ(env_.FileSize(P("f")), big);
}

TEST_F(EnvPosixTest, DeleteRefusesReadOnlyAndMissingFiles) {
  Put("f", "x");
  Put("readonly", "x", 0444);
  int error = 0;
  EXPECT_TRUE(env_.Delete(P("f"), &error));
  EXPECT_FALSE(env_.EntryExists(P("f")));
  EXPECT_FALSE(env_.Delete(P("f"), &error));
  EXPECT_EQ(error, kIoFileNotFound);
  EXPECT_FALSE(env_.Delete(P("nodir/f"), &error));
  EXPECT_EQ(error, kIoPathNotFound);
  // unlink needs write permission on the folder, not on the file, so the kernel alone would allow
  // this. The refusal is a rule the Env adds.
  EXPECT_FALSE(env_.Delete(P("readonly"), &error));
  EXPECT_EQ(error, kIoAccessDenied);
  EXPECT_TRUE(env_.EntryExists(P("readonly")));
  // A large file (its pages freed behind) and a link to one (the link
  // goes, not what it points at) are gone at once as well.
  Put("large", std::string(5 << 20, 'x'));
  ASSERT_EQ(::symlink(P("large").c_str(), P("link").c_str()), 0);
  EXPECT_TRUE(env_.Delete(P("link"), &error));
  EXPECT_FALSE(env_.EntryExists(P("link")));
  EXPECT_EQ(env_.FileSize(P("large")), 5 << 20);
  EXPECT_TRUE(env_.Delete(P("large"), &error));
  EXPECT_FALSE(env_.EntryExists(P("large")));
  // The name is free for reuse as soon as Delete returns; whatever is still being freed of the old
  // file must not touch the new one.
  Put("large", "a new file under the name");
  EXPECT_EQ(Get("large"), "a new file under the name");
}

// The target exists and is writable, so it is replaced without being deleted first, and the source
// name is gone afterwards.
TEST_F(EnvPosixTest, RenameReplacesAWritableTargetInOneStep) {
  Put("from", "new");
  Put("to", "old");
  int error = 0;
  ASSERT_TRUE(env_.Rename(P("from"), P("to"), &error));
  EXPECT_EQ(Get("to"), "new");
  EXPECT_EQ(Get("from"), "<absent>");
}

TEST_F(EnvPosixTest, CanRenameOnlyOntoWhatARenameWouldReplace) {
  Put("log", "x");
  Put("writable", "old");
  Put("readonly", "old", 0444);
  ASSERT_EQ(::mkdir(P("dir").c_str(), 0755), 0);
  // The link points at the read-only file on purpose. A check that followed it would see mode 0444
  // and answer no, but the expected answer is yes.
  ASSERT_EQ(::symlink(P("readonly").c_str(), P("link").c_str()), 0);
  const struct {
    const char* to;
    bool can;
  } cases[] = {
      {"absent", true},     {"writable", true}, {"readonly", false},
      {"dir", false},       {"link", true},  // the link itself is replaced
  };
  for (const auto& c : cases)
    EXPECT_EQ(env_.CanRename(P("log"), P(c.to)), c.can) << c.to;
}

TEST_F(EnvPosixTest, DirectoryLockIsOneRunsAtATime) {
  std::unique_ptr<DirLock> first, second;
  ASSERT_EQ(env_.LockDirectory(dir_, &first), LockResult::kHeld);
  // Another name for the same folder is the same lock.
  EXPECT_EQ(env_.LockDirectory(dir_ + "./", &second), LockResult::kBusy);
  // The first lock must be released before the next call, which expects kHeld through the same
  // unique_ptr that got nothing while the folder was busy.
  first.reset();
  EXPECT_EQ(env_.LockDirectory(dir_, &second), LockResult::kHeld);
  std::unique_ptr<DirLock> none;
  // A folder that cannot be locked at all gives kUnavailable, distinct from kBusy, and no lock
  // object is handed out.
  EXPECT_EQ(env_.LockDirectory(P("missing/"), &none), LockResult::kUnavailable);
  EXPECT_EQ(none, nullptr);
}

TEST_F(EnvPosixTest, SyncOfDevicesIsNothingToDoAndOfMissingFilesAFailure) {
  Put("file", "bytes");
  int error = 0;
  // A regular file and a folder go through the same call.
  EXPECT_TRUE(env_.Sync(P("file"), &error));
  EXPECT_TRUE(env_.Sync(dir_, &error));
  EXPECT_TRUE(env_.Sync("/dev/null", &error));
  // A file that was written and is gone did not reach the disk.
  EXPECT_FALSE(env_.Sync(P("missing"), &error));
  EXPECT_EQ(error, kIoFileNotFound);
  EXPECT_FALSE(env_.Sync(P("gone/file"), &error));
  EXPECT_EQ(error, kIoPathNotFound);
}

// Many paths at once (more than the threads that sync them): every file
// is synced, and a failure names the first failing path in the order given
// whichever thread met it.
TEST_F(EnvPosixTest, SyncAllSyncsEveryPathAndNamesTheFirstFailure) {
  class CountingIo : public PosixIo {
   public:
    // Counts the call and then passes it on, so the files are really synced and the test still
    // knows how many calls were made.
    int Sync(int fd) override {
      ++syncs;
      return PosixIo::Sync(fd);
    }
    // Atomic because the threads of SyncAll call Sync at the same time; a plain int could lose
    // counts.
    std::atomic<int> syncs{0};
  } io;
  std::unique_ptr<Env> env = NewPosixEnv(&io);
  Put("file", "bytes");
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    Put("f" + std::to_string(i), "x");
    paths.push_back(P("f" + std::to_string(i)));
  }
  paths.push_back(dir_);
  // 99 is no index into the 41 paths, so finding it unchanged after success shows that SyncAll
  // writes the index only on failure.
  size_t failed = 99;
  int error = 0;
  EXPECT_TRUE(env->SyncAll(paths, &failed, &error));
  EXPECT_EQ(io.syncs.load(), 41);
  EXPECT_EQ(failed, 99u);

  // "file/x" cannot be opened: its folder is a file.
  paths[31] = P("file/x");
  // Two failures at indexes 25 and 31: the lower must be reported even if the thread that met 31
  // finished first.
  paths[25] = P("file/y");
  EXPECT_FALSE(env->SyncAll(paths, &failed, &error));
  EXPECT_EQ(failed, 25u);
  EXPECT_EQ(error, kIoPathNotFound);
  // An empty list has nothing that can fail, so it counts as success.
  EXPECT_TRUE(env->SyncAll({}, &failed, &error));
}

// The threads of SyncAll hold a descriptor each: with two left, the paths
// whose open found none are synced when the others have given theirs back.
TEST_F(EnvPosixTest, SyncAllWithTwoDescriptorsLeft) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    Put("f" + std::to_string(i), "x");
    paths.push_back(P("f" + std::to_string(i)));
  }
  // /proc/self/fd has one entry for each open descriptor, including the one opened to read the
  // listing. That one is closed again after the loop and so is taken off the count.
  size_t open_now = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++open_now;
  }
  --open_now;  // the listing's own
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit tight = old;
  // The limit bounds descriptor numbers. With 0, 1 and 2 open it becomes 5, which leaves numbers 3
  // and 4. Only the soft limit changes, so it can be raised again without privileges.
  tight.rlim_cur = open_now + 2;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  size_t failed = 99;
  int error = 0;
  const bool synced = DefaultEnv()->SyncAll(paths, &failed, &error);
  // The limit is restored before the result is checked, so that a failure report, TearDown and
  // later tests can open files again.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_TRUE(synced) << "path " << failed << ", error " << error;
}

TEST_F(EnvPosixTest, TemporaryFilesAreNeverOpenedThroughALink) {
  Put("outside", "keep");
  ASSERT_EQ(::symlink(P("outside").c_str(), P("temp").c_str()), 0);
  int error = 0;
  std::unique_ptr<File> f = env_.Open(P("temp"), OpenMode::kCreateTemp, &error);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->Write("new", 3));
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(Get("outside"), "keep");
  EXPECT_EQ(Get("temp"), "new");
  struct stat st;
  // lstat describes the name itself. stat would follow a link and report a regular file even if
  // the link were still there.
  ASSERT_EQ(::lstat(P("temp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(EnvPosixTest, RenameFailures) {
  Put("from", "new");
  Put("readonly", "old", 0444);
  int error = 0;
  // rename(2) does not look at the mode of the target, so this refusal comes from the Env. Both
  // files must keep their contents.
  EXPECT_FALSE(env_.Rename(P("from"), P("readonly"), &error));
  EXPECT_EQ(error, kIoAccessDenied);
  EXPECT_EQ(Get("readonly"), "old");
  EXPECT_EQ(Get("from"), "new");

  EXPECT_FALSE(env_.Rename(P("missing"), P("to"), &error));
  EXPECT_EQ(error, kIoFileNotFound);
  // The source exists here, so the error is about the folder of the target.
  EXPECT_FALSE(env_.Rename(P("from"), P("nodir/to"), &error));
  EXPECT_EQ(error, kIoPathNotFound);
  EXPECT_EQ(Get("from"), "new");
}

TEST_F(EnvPosixTest, ModTimeIsLocalTimeAndStampFollowsChanges) {
  Put("f", "x");
  struct tm tm = {};
  tm.tm_year = 2001 - 1900;
  // tm_mon counts from 0, so 1 is February, while FileTime counts months from 1 and is expected to
  // give 2.
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  // -1 lets mktime work out whether daylight saving time applies, so the expected hour holds in
  // any time zone the test runs in.
  tm.tm_isdst = -1;
  const time_t t = ::mktime(&tm);
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimes(P("f").c_str(), tv), 0);
  FileTime ft;
  ASSERT_TRUE(env_.ModTime(P("f"), &ft));
  EXPECT_EQ(ft.year, 2001);
  EXPECT_EQ(ft.month, 2);
  EXPECT_EQ(ft.day, 3);
  EXPECT_EQ(ft.hour, 4);
  EXPECT_EQ(ft.minute, 5);
  EXPECT_FALSE(env_.ModTime(P("missing"), &ft));

  int64_t mtime = 0, size = 0;
  ASSERT_TRUE(env_.Stamp(P("f"), &mtime, &size));
  // Stamp gives the time in nanoseconds: the whole seconds set by utimes, times 1000000000.
  EXPECT_EQ(mtime, static_cast<int64_t>(t) * 1000000000);
  EXPECT_EQ(size, 1);
  // Put makes a new file with the current time, so both the time, set to 2001 before, and the
  // size, from 1 to 2, must differ.
  Put("f", "xy");
  int64_t mtime2 = 0, size2 = 0;
  ASSERT_TRUE(env_.Stamp(P("f"), &mtime2, &size2));
  EXPECT_NE(mtime2, mtime);
  EXPECT_EQ(size2, 2);
  EXPECT_FALSE(env_.Stamp(P("missing"), &mtime, &size));
}

TEST_F(EnvPosixTest, FreeSpace) {
  // Zero is a valid answer, for a full disk; -1 is kept for a place that cannot be asked.
  EXPECT_GE(env_.FreeSpace(""), 0);
  EXPECT_GE(env_.FreeSpace(dir_), 0);
  EXPECT_EQ(env_.FreeSpace(P("no/such/dir/")), -1);
}

TEST_F(EnvPosixTest, EntryExistsForAnyKindOfEntry) {
  Put("readonly", "x", 0444);
  MakeDir("dir");
  Link("missing", "dangling");
  EXPECT_TRUE(env_.EntryExists(P("readonly")));
  EXPECT_TRUE(env_.EntryExists(P("dir")));
  // A link whose target is missing is still an entry, so the check must not follow links.
  // FileExists answers false for the same kind of name.
  EXPECT_TRUE(env_.EntryExists(P("dangling")));
  EXPECT_FALSE(env_.EntryExists(P("missing")));
}

TEST_F(EnvPosixTest, SameFile) {
  Put("a", "x");
  Put("b", "x");
  MakeDir("sub");
  MakeDir("real");
  Link("real", "linkdir");
  Link("a", "link_to_a");
  Link("future.log", "dangling");
  // An absolute target with ".." inside: the path read from the link has to be resolved in its
  // turn before it can match "elsewhere.log".
  Link(P("sub/../elsewhere.log"), "dangling_abs");
  ASSERT_EQ(::link(P("a").c_str(), P("hard_a").c_str()), 0);
  // The relative names in the table are meant from this folder. TearDown changes back.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  // Existing files can be matched by identity, which is how a hard link equals its original. A
  // file not yet made has no inode, so its resolved folder and last name must decide: "new.log"
  // and "sub/new.log" end alike but differ in folder.
  struct Case {
    std::string x, y;
    bool want;
  } cases[] = {
      {P("a"), P("a"), true},
      {"a", P("a"), true},
      {"./a", "sub/../a", true},
      {P("hard_a"), "a", true},
      {"link_to_a", "a", true},
      {"a", "b", false},
      // Files that do not exist yet, spelled differently.
      {"./new.log", "new.log", true},
      {"sub/../new.log", P("new.log"), true},
      {"./new.log", "sub/new.log", false},
      {"linkdir/new.log", P("real/new.log"), true},
      {"linkdir/../new.log", "new.log", true},  // ".." of real/
      {"dangling", "future.log", true},
      {"dangling", "./sub/../future.log", true},
      {"dangling_abs", "elsewhere.log", true},
      {"new.log", "other.log", false},
      {"a", "a/../a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env_.SameFile(c.x, c.y), c.want) << c.x << " vs " << c.y;
    // Asked both ways round, since the answer must not depend on which name is the link or the odd
    // spelling.
    EXPECT_EQ(env_.SameFile(c.y, c.x), c.want) << c.y << " vs " << c.x;
  }
}

TEST(IoErrorFromErrnoTest, ClassicNumbers) {
  struct Case {
    int err;
    // Tells a failed write from other failures. In this table it decides the result for EIO, which
    // gives 100 when false and 101 when true.
    bool writing;
    int want;
  } cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, true, 3}, {EACCES, true, 5},
      {EPERM, false, 5},  {EROFS, true, 5},   {ENOSPC, true, 101},
      {EIO, false, 100},  {EIO, true, 101},
      // No descriptor left, in the process or in the system.
      {EMFILE, false, 4}, {ENFILE, true, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IoErrorFromErrno(c.err, c.writing), c.want) << c.err;
  }
}

TEST_F(EnvPosixTest, FaultEnvFailsChosenCalls) {
  testing::FaultEnv fault(&env_);
  int error = 0;
  auto f = fault.Open(P("f"), OpenMode::kCreate, &error);
  ASSERT_NE(f, nullptr);
  // A budget of 5 bytes that also applies to the file already open: "abc" leaves 2, so "defg"
  // stores "de" and fails, and "h" finds nothing left.
  fault.FailAfterBytes(5);
  EXPECT_TRUE(f->Write("abc", 3));
  EXPECT_FALSE(f->Write("defg", 4));  // "de" still fits
  EXPECT_FALSE(f->Write("h", 1));     // and the disk stays full
  f->Close();
  EXPECT_EQ(Get("f"), "abcde");

  // A second wrapper, because the first one stays full. The two share only the real Env
  // underneath.
  testing::FaultEnv calls(&env_);
  auto g = calls.Open(P("g"), OpenMode::kCreate, &error);
  // With keep_failing false the second write call alone fails, and the third goes through again.
  calls.FailWriteCall(2, /*keep_failing=*/false);
  EXPECT_TRUE(g->Write("1", 1));
  EXPECT_FALSE(g->Write("2", 1));
  EXPECT_TRUE(g->Write("3", 1));

  // Given the bare name, yet it takes effect on the full path passed to Open below.
  calls.FailOpen("h.log", kIoPathNotFound);
  EXPECT_EQ(calls.Open(P("h.log"), OpenMode::kCreate, &error), nullptr);
  EXPECT_EQ(error, kIoPathNotFound);
  // The planned failure is used up, so this open succeeds and really creates h.log, which the
  // Delete at the end needs.
  EXPECT_NE(calls.Open(P("h.log"), OpenMode::kCreate, &error),
            nullptr);  // once
  calls.FailRename("g");
  // The rule was set for "g", the target of this rename and not its source.
  EXPECT_FALSE(calls.Rename(P("h.log"), P("g"), &error));
  EXPECT_EQ(error, kIoAccessDenied);
  calls.FailDelete("h.log", kIoWriteError);
  EXPECT_FALSE(calls.Delete(P("h.log"), &error));
  EXPECT_EQ(error, kIoWriteError);
  // The failed Delete left the file in place, so the second one, with the planned failure spent,
  // can remove it.
  EXPECT_TRUE(calls.Delete(P("h.log"), &error));
}

}  // namespace
}  // namespace orikan
