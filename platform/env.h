// Env: the engine's only way to the file system and the disk.
//
// Calls report, they do not decide: each returns success or failure (with a
// classic I/O error number where one applies) and the caller acts on it.
// Paths are native byte strings, passed through unchanged. Thread-compatible:
// one Env per run, used from one thread (an Env may use threads of its own
// inside a call, as the POSIX one does in SyncAll).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orikan {

// Classic I/O error numbers, used in the run-time I/O error report.
enum IoError : int {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,  // no descriptor left (EMFILE, ENFILE)
  kIoAccessDenied = 5,
  kIoReadError = 100,
  kIoWriteError = 101,
  kIoFileNotOpen = 103,
};

// Which file an open file is, whatever name reached it.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// An open file. Not buffered: callers buffer (see TextFile).
class File {
 public:
  virtual ~File() = default;
  // Read up to n bytes. Returns the count read, 0 at the end, -1 on error.
  virtual long Read(char* buf, size_t n) = 0;
  // Write all n bytes. Returns false on any failure (disk full included).
  virtual bool Write(const char* buf, size_t n) = 0;
  // Close the file. Returns false when the close fails. Called at most once.
  virtual bool Close() = 0;
  // Read from the start again (a file without a name, read back after it
  // was written). False when the file cannot.
  virtual bool Rewind() { return false; }
  // Read up to n bytes at `offset`, leaving the position Read goes on
  // from as it is; several threads may call it at once. The count read, 0
  // at the end, -1 on error or when the file cannot be read that way.
  virtual long ReadAt(int64_t /*offset*/, char* /*buf*/, size_t /*n*/) {
    return -1;
  }
  // The file's size now; -1 when it cannot say (then ReadAt is not used).
  virtual int64_t Size() { return -1; }
  // Which file it is; false when it cannot say.
  virtual bool Identity(FileId* /*id*/) { return false; }
  // Give a file without a name (Env::OpenNameless) the name `path`, in its
  // directory: whatever stands at `path` (a link of any kind, a file) is
  // removed first, as OpenMode::kCreateTemp does. False, with *error, when
  // that fails or the file cannot be given a name.
  virtual bool Link(std::string_view /*path*/, int* error) {
    *error = kIoAccessDenied;
    return false;
  }
};

enum class OpenMode {
  kRead,    // an existing regular file, from its start
  kCreate,  // create, or empty an existing file; fails on a read-only file
  kAppend,  // an existing file at its end; a missing or read-only file fails
  // A new file, for the run's own work files: whatever stands at the name
  // (a symbolic or hard link, a file) is unlinked first and the file is
  // made afresh (O_EXCL, never through a link), so nothing behind an
  // earlier name is written. A directory or a read-only file there fails.
  kCreateTemp,
};

// A lock an Env holds on a directory; released when destroyed, and by the
// system when the process ends.
class DirLock {
 public:
  virtual ~DirLock() = default;
};

enum class LockResult {
  kHeld,         // the lock is this process's now
  kBusy,         // another run holds it
  kUnavailable,  // no directory to lock, or no locks there; none is held
};

// Local date and time of a file's last write, to the minute.
struct FileTime {
  int year = 1980, month = 0, day = 0, hour = 0, minute = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Open `path`. On failure returns null and sets *error to an I/O number.
  virtual std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                                     int* error) = 0;
  // A new file without a name on the file system of directory `dir`
  // ("" = current directory), open for writing and reading back (Rewind):
  // it leaves nothing behind when it is closed or the process dies, unless
  // File::Link names it. Null, with *error, where no such file can be made
  // (the caller then does its work another way).
  virtual std::unique_ptr<File> OpenNameless(std::string_view /*dir*/,
                                             int* error) {
    *error = kIoAccessDenied;
    return nullptr;
  }
  // A regular file that can be opened for reading and writing and is not
  // read-only (some write permission bit set). False with *error 0 when
  // there is no such file: nothing at the name (or a missing directory on
  // the way), or a directory, device or read-only file, as its mode tells.
  // False with *error set (an I/O number) when the question could not be
  // answered: any other failure of the stat or of the open.
  virtual bool FileExists(std::string_view path, int* error) = 0;
  // A regular file that can be opened for reading, whatever its write
  // permission bits and its directory (a file that is only read). False
  // with *error 0 and false with *error set as for FileExists.
  virtual bool CanReadFile(std::string_view path, int* error) = 0;
  // Whether `path` could be opened for appending, or created, now, without
  // changing anything: a regular file that is not read-only and may be
  // written, or nothing at the name (a dangling link counts as its target)
  // in a directory that lets files be made.
  virtual bool CanWriteFile(std::string_view path) = 0;
  // The names in directory `dir` ("" = current directory), "." and ".."
  // left out, into *names. False with *error when it cannot be read.
  virtual bool ListDirectory(std::string_view dir,
                             std::vector<std::string>* names,
                             int* error) = 0;
  // Whether a directory entry of that name exists at all (any kind).
  virtual bool EntryExists(std::string_view path) = 0;
  // Size from the directory entry; -1 when there is none.
  virtual int64_t FileSize(std::string_view path) = 0;
  // Delete a file. False (and *error) when that fails.
  virtual bool Delete(std::string_view path, int* error) = 0;
  // Rename in one step, replacing an existing target that is not read-only.
  virtual bool Rename(std::string_view from, std::string_view to,
                      int* error) = 0;
  // Last-write time in local time; false when it cannot be read.
  virtual bool ModTime(std::string_view path, FileTime* time) = 0;
  // Modification stamp and size for change detection; false if absent.
  virtual bool Stamp(std::string_view path, int64_t* mtime_ns,
                     int64_t* size) = 0;
  // Bytes free for the user on the file system of `dir` ("" = current
  // directory); -1 when the query fails.
  virtual int64_t FreeSpace(std::string_view dir) = 0;
  // Same device and inode when both exist; otherwise the same absolute path
  // once symbolic links are resolved as far as they exist.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
  // Give `to` the last-write time of `from`. False when either cannot be
  // reached.
  virtual bool CopyModTime(std::string_view from, std::string_view to) = 0;
  // Whether `from` could be renamed to `to` now: `to` is absent or a file
  // that is not read-only (a directory cannot be replaced), and the
  // directory of `from` lets its entries be changed.
  virtual bool CanRename(std::string_view from, std::string_view to) = 0;
  // Flush what was written to the file or directory `path` to the disk. A
  // device or a pipe is nothing to sync (true). False, with *error, when the
  // system reports a failure or nothing is at `path` any more (a file the
  // caller wrote and that is gone was not made durable).
  virtual bool Sync(std::string_view path, int* error) = 0;
  // Sync every path of `paths` as Sync does; all of them are on the disk
  // when it returns true. On failure, *failed is the index of the first
  // path (in the order given) that failed, with its *error. The default
  // syncs one after the other; an Env may sync them all at once, which lets
  // the file system commit them together.
  virtual bool SyncAll(std::span<const std::string> paths, size_t* failed,
                       int* error) {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (!Sync(paths[i], error)) {
        *failed = i;
        return false;
      }
    }
    return true;
  }
  // Whether calls on different files may come from several threads at
  // once (each file used by one thread at a time). The engine then reads
  // ahead and writes behind on threads of its own.
  virtual bool ThreadSafe() const { return false; }
  // Whether work done beside the run (lines read ahead, output written
  // behind, records made ahead) is worth threads of its own: only where
  // calls may come from several threads and more than one processor can
  // run them. On one processor the hand-overs cost more than they save.
  virtual bool WorksAhead() const { return ThreadSafe(); }
  // How many processors work done ahead may keep busy at once: 1 when it
  // is not worth threads.
  virtual int Processors() const { return WorksAhead() ? 4 : 1; }
  // Take the one-run lock of directory `dir` ("" = current directory)
  // without waiting; on kHeld, *lock holds it until it is destroyed.
  virtual LockResult LockDirectory(std::string_view dir,
                                   std::unique_ptr<DirLock>* lock) = 0;
  // The same lock on the file `path`, made empty first when it does not
  // exist (a file the caller is about to create anyway).
  virtual LockResult LockFile(std::string_view path,
                              std::unique_ptr<DirLock>* lock) = 0;
};

// The POSIX implementation. The returned Env lives as long as the program.
Env* DefaultEnv();

}  // namespace orikan
