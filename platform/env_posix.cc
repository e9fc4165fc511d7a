// Env on POSIX system calls. The DOS file attributes the engine expects are
// emulated: a regular file without any write permission bit is read-only,
// for root as for everyone, and a directory or device is no file.
#include "platform/env_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orikan {

namespace {

// "Not same device", the classic number for a rename across file systems.
constexpr int kIoNotSameDevice = 17;
// A file whose deletion frees enough pages to be worth a thread.
constexpr off_t kLargeFile = 4 << 20;

// A NUL-terminated copy of a path, on the stack unless it is very long.
class CPath {
 public:
  explicit CPath(std::string_view path)
      : valid_(path.find('\0') == std::string_view::npos) {
    if (path.size() < sizeof(buf_)) {
      std::memcpy(buf_, path.data(), path.size());
      buf_[path.size()] = '\0';
      str_ = buf_;
    } else {
      long_.assign(path);
      str_ = long_.c_str();
    }
  }
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // False for a path with a NUL byte inside: it names no file.
  bool valid() const { return valid_; }
  const char* c_str() const { return str_; }

 private:
  bool valid_;
  char buf_[4096];
  std::string long_;
  const char* str_;
};

bool StatPath(const CPath& p, struct stat* st) {
  return p.valid() && ::stat(p.c_str(), st) == 0;
}

// The DOS read-only attribute: a regular file with no write bit at all.
bool IsReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Like IoErrorFromErrno, but a missing directory on the way is "path not
// found" rather than "file not found", as DOS tells them apart.
int PathErrorOf(std::string_view path, int err, bool writing) {
  if (err == ENOENT) {
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > 0) {
      CPath dir(path.substr(0, slash));
      struct stat st;
      if (!StatPath(dir, &st) || !S_ISDIR(st.st_mode)) return kIoPathNotFound;
    }
  }
  return IoErrorFromErrno(err, writing);
}

// Remove whatever stands at the work name `p` (a symbolic or hard link, a
// file), so that a file made there next is new; a read-only file is
// refused and a directory fails its unlink. False, with *error, then.
bool ClearWorkName(const CPath& p, std::string_view path, int* error) {
  struct stat lst;
  if (::lstat(p.c_str(), &lst) != 0) return true;
  if (IsReadOnly(lst)) {
    *error = kIoAccessDenied;
    return false;
  }
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
    *error = PathErrorOf(path, errno, true);
    return false;
  }
  return true;
}

// Work an Env does beside its caller (starting the writeback of what was
// written, freeing a large deleted file's pages): one thread, started when
// first needed and joined when the Env ends, over a queue of a few jobs. A
// full queue, an Env without threads or a thread that cannot be had does
// the job in the caller's time.
class Background {
 public:
  explicit Background(bool threads) : threads_(threads) {}
  ~Background() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();  // after the jobs still queued
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (threads_ && queue_.size() < kMaxJobs && Started()) {
        queue_.push_back(std::move(job));
        ready_.notify_one();
        return;
      }
    }
    job();
  }

  // Wait until every job posted so far has run: each holds a descriptor
  // of its own until then.
  void Drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  static constexpr size_t kMaxJobs = 16;
  // REQUIRES: mutex_ held.
  bool Started() {
    if (thread_.joinable()) return true;
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      threads_ = false;  // none to be had: every job in the caller's time
    }
    return threads_;
  }
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;  // ending, and nothing left
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;  // the queue ran empty
  bool busy_ = false;             // a job is running
  std::deque<std::function<void()>> queue_;
  bool threads_;
  bool ending_ = false;
  std::thread thread_;
};

// The threads that sync a run's files at once (each sync mostly waits for
// the disk): made on the first call that needs them and kept until the Env
// ends, so that a call converting a hundred logs does not start a dozen
// threads for each.
class SyncCrew {
 public:
  SyncCrew() = default;
  ~SyncCrew() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  SyncCrew(const SyncCrew&) = delete;
  SyncCrew& operator=(const SyncCrew&) = delete;

  // Run work(i) for every i below n, on up to `helpers` threads of the
  // crew and the caller's; returns when every one has run.
  void ForEach(size_t n, size_t helpers, const std::function<void(size_t)>& work) {
    std::unique_lock lock(mutex_);
    while (threads_.size() < helpers) {
      try {
        threads_.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        break;  // the threads there are and the caller share the work
      }
    }
    work_ = &work;
    count_ = n;
    next_.store(0);
    busy_ = threads_.size();
    ++batch_;
    lock.unlock();
    start_.notify_all();
    Take();
    lock.lock();
    done_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
  }

 private:
  void Take() {
    for (size_t i; (i = next_.fetch_add(1)) < count_;) (*work_)(i);
  }
  void Loop() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      start_.wait(lock, [&] { return ending_ || batch_ != seen; });
      if (ending_) return;
      seen = batch_;
      lock.unlock();
      Take();
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  size_t busy_ = 0;  // crew threads still on the batch
  uint64_t batch_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// Start the writeback of bytes [offset, offset + length) of the file open
// at `fd` (length 0: to its end) without making the caller wait: the
// kernel queues the pages for the disk in the caller's time, a millisecond
// per few megabytes, so that is done in the background, over a descriptor
// of its own.
void StartWriteback(Background* background, int fd, off_t offset,
                    off_t length) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;  // only a hint: the final sync still does it all
  background->Post([own, offset, length] {
    ::sync_file_range(own, offset, length, SYNC_FILE_RANGE_WRITE);
    ::close(own);
  });
}

class PosixFile : public File {
 public:
  // `early_writeback`: start writing what is written to the disk as it
  // goes (for files that are synced at the end of a run, not temporaries).
  PosixFile(int fd, PosixIo* io, Background* background, bool early_writeback)
      : fd_(fd),
        io_(io),
        background_(background),
        early_writeback_(early_writeback) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  long Read(char* buf, size_t n) override {
    if (fd_ < 0) return -1;
    for (;;) {
      const ssize_t r = io_->Read(fd_, buf, n);
      if (r >= 0) return static_cast<long>(r);
      if (errno != EINTR) return -1;
    }
  }

  bool Write(const char* buf, size_t n) override {
    if (fd_ < 0) return false;
    while (n > 0) {
      const ssize_t r = io_->Write(fd_, buf, n);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r == 0) return false;  // no progress: a full device
      buf += r;
      n -= static_cast<size_t>(r);
      unsynced_ += static_cast<uint64_t>(r);
      wrote_ = true;
    }
    // Start writing large output to the disk as it goes, without waiting,
    // so the sync at the end of a run finds little left to do. The last
    // part stays out: a page under writeback cannot take the next append
    // until the disk has it, and that wait would come at every chunk.
    if (early_writeback_ && unsynced_ >= kWritebackChunk) {
      const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
      const off_t end = pos - static_cast<off_t>(kWritebackMargin);
      if (pos >= 0 && end > written_back_) {
        const off_t aligned = end & ~static_cast<off_t>(kWritebackMargin - 1);
        StartWriteback(background_, fd_, written_back_,
                       aligned - written_back_);
        written_back_ = aligned;
      }
      unsynced_ = 0;
    }
    return true;
  }

  bool Rewind() override { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

  long ReadAt(int64_t offset, char* buf, size_t n) override {
    if (fd_ < 0) return -1;
    for (;;) {
      const ssize_t r = io_->ReadAt(fd_, buf, n, static_cast<off_t>(offset));
      if (r >= 0) return static_cast<long>(r);
      if (errno != EINTR) return -1;
    }
  }

  int64_t Size() override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool Identity(FileId* id) override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool Link(std::string_view path, int* error) override {
    CPath p(path);
    if (fd_ < 0 || !p.valid()) {
      *error = fd_ < 0 ? kIoFileNotOpen : kIoFileNotFound;
      return false;
    }
    if (!ClearWorkName(p, path, error)) return false;
    // The descriptor's own entry names the file for linkat without the
    // privilege AT_EMPTY_PATH needs.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      *error = PathErrorOf(path, errno, true);
      return false;
    }
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // The rest starts on its way too: most output files are closed long
    // before the run's end, and the final sync then has nothing to wait for.
    if (early_writeback_ && wrote_)
      StartWriteback(background_, fd, written_back_, 0);
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  static constexpr uint64_t kWritebackChunk = 8u << 20;
  static constexpr uint64_t kWritebackMargin = 1u << 20;
  int fd_;
  PosixIo* io_;
  Background* background_;
  bool early_writeback_;
  uint64_t unsynced_ = 0;
  bool wrote_ = false;
  off_t written_back_ = 0;  // writeback has been started below this offset
};

// Absolute form of `path` with every symbolic link that exists resolved
// (a dangling link gives its target), "." and ".." applied, and the part
// that does not exist kept as written.
std::string ResolvePath(std::string_view path) {
  std::string result;  // "" stands for the root
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof(cwd)) != nullptr && cwd[1] != '\0') result = cwd;
  }
  std::string rest(path);
  size_t pos = 0;
  int links = 0;
  std::string candidate;
  while (pos < rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    const std::string comp = rest.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      const size_t slash = result.rfind('/');
      result.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    candidate = result + "/" + comp;
    struct stat st;
    if (links < 40 && ::lstat(candidate.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = ::readlink(candidate.c_str(), target, sizeof(target));
      if (n > 0 && static_cast<size_t>(n) < sizeof(target)) {
        ++links;
        // The link's target takes its place, followed by what is left.
        std::string next(target, static_cast<size_t>(n));
        if (pos < rest.size()) next += "/" + rest.substr(pos);
        if (next[0] == '/') result.clear();
        rest = std::move(next);
        pos = 0;
        continue;
      }
    }
    result = candidate;
  }
  return result.empty() ? std::string("/") : result;
}

class PosixEnv : public Env {
 public:
  // `thread_safe`: `io` may be used from several threads at once.
  PosixEnv(PosixIo* io, bool thread_safe)
      : io_(io), thread_safe_(thread_safe), processors_(ProcessorsToRunOn()),
        background_(thread_safe) {}

  std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                             int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath p(path);
    if (!p.valid()) {
      *error = kIoFileNotFound;
      return nullptr;
    }
    const bool writing = mode != OpenMode::kRead;
    // O_NONBLOCK only for the open itself, so a FIFO cannot hang it; no
    // O_TRUNC, so a read-only file is refused before it is emptied.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kCreate:
        flags |= O_WRONLY | O_CREAT;
        break;
      case OpenMode::kCreateTemp: {
        // Whatever stands at a work name goes first: a symbolic link, or a
        // hard link whose file would otherwise be emptied and written.
        // O_EXCL then makes a new file or fails, never following a link
        // planted again in between. A read-only file is refused as the
        // other modes refuse it; a directory fails its unlink.
        if (!ClearWorkName(p, path, error)) return nullptr;
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      }
      case OpenMode::kAppend:
        flags |= O_WRONLY | O_APPEND;
        break;
    }
    const int fd = OpenFd(p, flags, 0666);
    if (fd < 0) {
      *error = PathErrorOf(path, errno, writing);
      return nullptr;
    }
    int failure = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      failure = IoErrorFromErrno(errno, writing);
    } else if (mode == OpenMode::kRead) {
      if (!S_ISREG(st.st_mode)) failure = kIoFileNotFound;
    } else if (IsReadOnly(st)) {
      failure = kIoAccessDenied;
    } else if (mode != OpenMode::kAppend && S_ISREG(st.st_mode) &&
               st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      failure = IoErrorFromErrno(errno, true);
    }
    if (failure == 0) {
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0)
        failure = IoErrorFromErrno(errno, writing);
    }
    if (failure != 0) {
      ::close(fd);
      *error = failure;
      return nullptr;
    }
    // A temporary file is deleted before the run ends: writing it to the
    // disk early would only cost time.
    return std::make_unique<PosixFile>(
        fd, io_, &background_,
        mode == OpenMode::kCreate || mode == OpenMode::kAppend);
  }

  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath d(dir.empty() ? std::string_view(".") : dir);
    if (!d.valid()) {
      *error = kIoPathNotFound;
      return nullptr;
    }
    const int fd = OpenFd(d, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = IoErrorFromErrno(errno, true);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, io_, &background_, false);
  }

  bool FileExists(std::string_view path, int* error) override {
    return OpensAsFile(path, /*writable=*/true, error);
  }

  bool CanReadFile(std::string_view path, int* error) override {
    return OpensAsFile(path, /*writable=*/false, error);
  }

  bool CanWriteFile(std::string_view path) override {
    CPath p(path);
    if (!p.valid()) return false;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0)
      return S_ISREG(st.st_mode) && !IsReadOnly(st) &&
             ::access(p.c_str(), W_OK) == 0;
    if (errno != ENOENT) return false;
    // Nothing there, or a dangling link: the file would be made where the
    // name leads, so that directory must exist and take new entries.
    const std::string target = ResolvePath(path);
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == 0 ? std::string("/") : target.substr(0, slash);
    struct stat ds;
    return ::stat(dir.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode) &&
           ::access(dir.c_str(), W_OK | X_OK) == 0;
  }

  bool ListDirectory(std::string_view dir, std::vector<std::string>* names,
                     int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath p(dir.empty() ? std::string_view(".") : dir);
    names->clear();
    DIR* d = p.valid() ? ::opendir(p.c_str()) : nullptr;
    if (d == nullptr) {
      *error = p.valid() ? PathErrorOf(dir, errno, false) : kIoPathNotFound;
      return false;
    }
    for (;;) {
      errno = 0;
      const struct dirent* e = ::readdir(d);
      if (e == nullptr) break;
      const std::string_view name(e->d_name);
      if (name != "." && name != "..") names->emplace_back(name);
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0) {
      *error = IoErrorFromErrno(err, false);
      return false;
    }
    return true;
  }

  bool EntryExists(std::string_view path) override {
    CPath p(path);
    struct stat st;
    return p.valid() && ::lstat(p.c_str(), &st) == 0;
  }

  int64_t FileSize(std::string_view path) override {
    CPath p(path);
    struct stat st;
    if (!StatPath(p, &st)) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool Delete(std::string_view path, int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath p(path);
    if (!p.valid()) {
      *error = kIoFileNotFound;
      return false;
    }
    struct stat st;
    const bool found = ::lstat(p.c_str(), &st) == 0;
    if (found && IsReadOnly(st)) {
      *error = kIoAccessDenied;
      return false;
    }
    // A large file's pages are freed when its last name and descriptor
    // go, in that caller's time: tens of milliseconds for the long-line
    // copy. Holding a descriptor across the unlink leaves that work to the
    // close, done on a thread of its own; the name is gone at once either
    // way.
    int held = -1;
    if (found && S_ISREG(st.st_mode) && st.st_size >= kLargeFile &&
        thread_safe_) {
      held = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      struct stat hs;
      if (held >= 0 && (::fstat(held, &hs) != 0 || hs.st_ino != st.st_ino ||
                        hs.st_dev != st.st_dev)) {
        ::close(held);
        held = -1;
      }
    }
    if (::unlink(p.c_str()) != 0) {
      const int err = errno;
      if (held >= 0) ::close(held);
      *error = PathErrorOf(path, err, true);
      return false;
    }
    if (held >= 0) background_.Post([held] { ::close(held); });
    return true;
  }

  bool Rename(std::string_view from, std::string_view to, int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath f(from);
    CPath t(to);
    if (!f.valid() || !t.valid()) {
      *error = f.valid() ? kIoPathNotFound : kIoFileNotFound;
      return false;
    }
    // The target itself, not what a link there points to, is replaced.
    struct stat st;
    if (::lstat(t.c_str(), &st) == 0 && IsReadOnly(st)) {
      *error = kIoAccessDenied;
      return false;
    }
    if (::rename(f.c_str(), t.c_str()) != 0) {
      const int err = errno;
      if (err == ENOENT && ::lstat(f.c_str(), &st) != 0) {
        *error = PathErrorOf(from, err, true);
      } else if (err == ENOENT) {
        *error = kIoPathNotFound;  // the target's directory is missing
      } else {
        *error = IoErrorFromErrno(err, true);
      }
      return false;
    }
    return true;
  }

  bool ModTime(std::string_view path, FileTime* time) override {
    CPath p(path);
    struct stat st;
    if (!StatPath(p, &st)) return false;
    return LocalFileTime(st.st_mtime, time);
  }

  bool Stamp(std::string_view path, int64_t* mtime_ns, int64_t* size) override {
    CPath p(path);
    struct stat st;
    if (!StatPath(p, &st)) return false;
    *mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                st.st_mtim.tv_nsec;
    *size = static_cast<int64_t>(st.st_size);
    return true;
  }

  int64_t FreeSpace(std::string_view dir) override {
    CPath p(dir.empty() ? std::string_view(".") : dir);
    struct statvfs vfs;
    if (!p.valid() || ::statvfs(p.c_str(), &vfs) != 0) return -1;
    const uint64_t blocks = vfs.f_bavail;
    const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    if (unit != 0 && blocks > kMax / unit) return static_cast<int64_t>(kMax);
    return static_cast<int64_t>(blocks * unit);
  }

  bool SameFile(std::string_view a, std::string_view b) override {
    if (a.find('\0') != std::string_view::npos ||
        b.find('\0') != std::string_view::npos) {
      return a == b;  // such a name reaches no file
    }
    {
      CPath pa(a);
      CPath pb(b);
      struct stat sa, sb;
      if (StatPath(pa, &sa) && StatPath(pb, &sb))
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return ResolvePath(a) == ResolvePath(b);
  }

  bool CopyModTime(std::string_view from, std::string_view to) override {
    CPath f(from);
    CPath t(to);
    struct stat st;
    if (!StatPath(f, &st) || !t.valid()) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    return ::utimensat(AT_FDCWD, t.c_str(), times, 0) == 0;
  }

  bool CanRename(std::string_view from, std::string_view to) override {
    CPath t(to);
    if (!t.valid()) return false;
    struct stat st;
    if (::lstat(t.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st)))
      return false;
    const size_t slash = from.rfind('/');
    std::string_view dir = slash == std::string_view::npos
                               ? std::string_view(".")
                           : slash == 0 ? std::string_view("/")
                                        : from.substr(0, slash);
    CPath d(dir);
    return d.valid() && ::access(d.c_str(), W_OK | X_OK) == 0;
  }

  bool Sync(std::string_view path, int* error) override {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    CPath p(path.empty() ? std::string_view(".") : path);
    if (!p.valid()) return true;
    const int fd = OpenFd(p, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      *error = PathErrorOf(path, errno, true);
      return false;
    }
    struct stat st;
    bool ok = true;
    if (::fstat(fd, &st) != 0) {
      ok = false;
      *error = IoErrorFromErrno(errno, true);
    } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      int r;
      do {
        r = io_->Sync(fd);
      } while (r != 0 && errno == EINTR);
      if (r != 0) {
        ok = false;
        *error = IoErrorFromErrno(errno, true);
      }
    }
    ::close(fd);
    return ok;
  }

  // Each fsync waits for a commit of the file system's journal, a few
  // milliseconds on most disks; issued one after the other, thirty files
  // wait for thirty commits. Issued from several threads at once they share
  // one or two.
  bool SyncAll(std::span<const std::string> paths, size_t* failed,
               int* error) override {
    if (!thread_safe_) return Env::SyncAll(paths, failed, error);
    constexpr size_t kMaxThreads = 16;
    const size_t n = paths.size();
    std::vector<int> errors(n, 0);
    std::vector<char> failures(n, 0);
    const std::function<void(size_t)> work = [&](size_t i) {
      failures[i] = !Sync(paths[i], &errors[i]);
    };
    sync_crew_.ForEach(n, std::min(n, kMaxThreads) - (n > 0 ? 1 : 0), work);
    for (size_t i = 0; i < n; ++i) {
      // Each thread held a descriptor: one that found none left is synced
      // again now that the others have given theirs back.
      if (failures[i] && errors[i] == kIoTooManyOpenFiles)
        failures[i] = !Sync(paths[i], &errors[i]);
      if (failures[i]) {
        *failed = i;
        *error = errors[i];
        return false;
      }
    }
    return true;
  }

  // Every call is system calls on its own descriptors, so this holds when
  // the PosixIo seam allows it (the real calls do).
  bool ThreadSafe() const override { return thread_safe_; }
  bool WorksAhead() const override { return thread_safe_ && processors_ > 1; }
  int Processors() const override { return WorksAhead() ? processors_ : 1; }

  LockResult LockDirectory(std::string_view dir,
                           std::unique_ptr<DirLock>* lock) override {
    CPath p(dir.empty() ? std::string_view(".") : dir);
    if (!p.valid()) return LockResult::kUnavailable;
    return LockDescriptor(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                      lock);
  }

  LockResult LockFile(std::string_view path,
                      std::unique_ptr<DirLock>* lock) override {
    CPath p(path);
    if (!p.valid()) return LockResult::kUnavailable;
    return LockDescriptor(
        ::open(p.c_str(),
               O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666),
        lock);
  }

 private:
  // Whether `path` is a regular file that opens for reading and writing
  // (`writable`: and is not read-only) or for reading, as FileExists and
  // CanReadFile tell it.
  bool OpensAsFile(std::string_view path, bool writable, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    *error = 0;
    CPath p(path);
    if (!p.valid()) return false;
    // Only "nothing there" is absence; a stat or an open that fails for
    // any other reason (EIO, EMFILE, ENOMEM, denied access) leaves the
    // question open, and the caller must not act as if the file were gone.
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR)
        *error = IoErrorFromErrno(errno, false);
      return false;
    }
    if (!S_ISREG(st.st_mode) || (writable && IsReadOnly(st))) return false;
    const int fd = OpenFd(
        p, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      if (errno != ENOENT && errno != ENOTDIR)
        *error = IoErrorFromErrno(errno, false);
      return false;
    }
    ::close(fd);
    return true;
  }

  // open(2) of `p`, again after EINTR. For want of a descriptor, the jobs
  // of background_ give theirs back first, and the open is tried once more.
  int OpenFd(const CPath& p, int flags, mode_t mode = 0) {
    for (bool drained = false;; drained = true) {
      int fd;
      do {
        fd = ::open(p.c_str(), flags, mode);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0 || drained || (errno != EMFILE && errno != ENFILE)) return fd;
      background_.Drain();
    }
  }

  // flock on `fd` (closed unless it ends up held by *lock).

  PosixIo* io_;
  bool thread_safe_;
  // The processors this process may run on (its affinity mask), read once.
  int processors_;
  static int ProcessorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 2;  // unknown
    return CPU_COUNT(&set);
  }
  SyncCrew sync_crew_;
  Background background_;  // last: its jobs end before the rest goes
};

}  // namespace

int IoErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kIoPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kIoAccessDenied;
    case EXDEV:
      return kIoNotSameDevice;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    default:
      return writing ? kIoWriteError : kIoReadError;
  }
}

namespace {

class PosixDirLock : public DirLock {
 public:
  explicit PosixDirLock(int fd) : fd_(fd) {}
  ~PosixDirLock() override { ::close(fd_); }
  PosixDirLock(const PosixDirLock&) = delete;
  PosixDirLock& operator=(const PosixDirLock&) = delete;

 private:
  int fd_;
};

}  // namespace

bool LocalFileTime(time_t seconds, FileTime* time) {
  struct tm tm;
  if (::localtime_r(&seconds, &tm) == nullptr) return false;
  time->year = tm.tm_year + 1900;
  time->month = tm.tm_mon + 1;
  time->day = tm.tm_mday;
  time->hour = tm.tm_hour;
  time->minute = tm.tm_min;
  return true;
}

LockResult LockDescriptor(int fd, std::unique_ptr<DirLock>* lock) {
  if (fd < 0) return LockResult::kUnavailable;
  // flock on the directory or file itself: no lock file is left behind,
  // and the system drops the lock with the process.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LockResult::kBusy : LockResult::kUnavailable;
  }
  *lock = std::make_unique<PosixDirLock>(fd);
  return LockResult::kHeld;
}

std::unique_ptr<Env> NewPosixEnv(PosixIo* io) {
  return std::make_unique<PosixEnv>(io, false);
}

Env* DefaultEnv() {
  static PosixIo io;
  static PosixEnv env(&io, true);
  return &env;
}

}  // namespace orikan
