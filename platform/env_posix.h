// The POSIX Env with its system calls behind one seam (PosixIo), so tests
// can make reads and writes fail, come short or be interrupted.
// DefaultEnv() (platform/env.h) is this Env over the real calls.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <memory>

#include "platform/env.h"

namespace orikan {

// The data calls of an open file. Same contract as read(2) and write(2):
// -1 with errno set on failure (fsync(2) for Sync). Sync may be called from
// several threads at once (Env::SyncAll); Read and Write from one.
class PosixIo {
 public:
  virtual ~PosixIo() = default;
  virtual ssize_t Read(int fd, void* buf, size_t n) {
    return ::read(fd, buf, n);
  }
  virtual ssize_t ReadAt(int fd, void* buf, size_t n, off_t offset) {
    return ::pread(fd, buf, n, offset);
  }
  virtual ssize_t Write(int fd, const void* buf, size_t n) {
    return ::write(fd, buf, n);
  }
  virtual int Sync(int fd) { return ::fsync(fd); }
};

// `seconds` since the epoch as the local time a file's time is shown in;
// false when the system cannot say.
bool LocalFileTime(time_t seconds, FileTime* time);

// Take the one-run lock (flock) on the open descriptor `fd` without
// waiting: on kHeld, *lock owns fd and holds the lock until destroyed;
// otherwise fd is closed. A negative fd is kUnavailable.
LockResult LockDescriptor(int fd, std::unique_ptr<DirLock>* lock);

// A POSIX Env whose files read and write through `io`.
// REQUIRES: `io` outlives the Env and every file it opens.
std::unique_ptr<Env> NewPosixEnv(PosixIo* io);

// The classic I/O error number for an errno value: ENOENT 2, ENOTDIR and
// unusable path names 3, denied access 5, anything else 101 when `writing`,
// otherwise 100.
int IoErrorFromErrno(int err, bool writing);

}  // namespace orikan
