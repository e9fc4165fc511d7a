// FaultEnv: an Env that passes every call to another Env and makes chosen
// ones fail, so tests can meet a full disk, a failing rename or delete, or a
// file that cannot be opened. It may run with threads (as the POSIX Env
// does): its counts are kept under a lock. Files without a name (the work
// made ahead) are left out of the write counts and never fail, so a fault
// strikes the same write of the run's files with threads as without.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace orikan::testing {

class FaultEnv : public Env {
 public:
  // `threads`: allow threads when `base` does (ThreadSafe).
  // REQUIRES: `base` outlives this Env; this Env outlives its files.
  explicit FaultEnv(Env* base, bool threads = false)
      : base_(base), threads_(threads) {}

  // Writes, counted as calls of File::Write over all files from now: the
  // n-th call (1 = the next) fails, and with `keep_failing` every later one
  // too (a disk that stays full).
  void FailWriteCall(int64_t n, bool keep_failing = true);
  // Writes, counted in bytes over all files from now: the write that would
  // pass `bytes` writes what still fits and fails, and every later one
  // fails (a full disk).
  void FailAfterBytes(int64_t bytes);
  // The next open, delete or rename of `name` fails with `error`. A name
  // matches the whole path or its last component ("main.log" matches
  // "/tmp/x/main.log"); a rename matches on either of its paths.
  void FailOpen(std::string_view name, int error = kIoAccessDenied);
  void FailDelete(std::string_view name, int error = kIoAccessDenied);
  void FailRename(std::string_view name, int error = kIoAccessDenied);
  // The next close of a file opened under `name` fails (after closing it).
  void FailClose(std::string_view name);
  // A question whether `name` exists (FileExists, CanReadFile) cannot be
  // answered: it fails with `error`, as when the open it makes fails. The
  // first `skip` questions about `name` are answered, the one after them
  // fails.
  void FailProbe(std::string_view name, int error = kIoReadError,
                 int skip = 0);
  // The next sync of `name` fails with `error`.
  void FailSync(std::string_view name, int error = kIoWriteError);
  // Report `bytes` as the free space of every directory (-1: a failed
  // query); ReportRealFreeSpace goes back to asking the base.
  void ReportFreeSpace(int64_t bytes) { free_space_ = bytes; fake_free_ = true; }
  void ReportRealFreeSpace() { fake_free_ = false; }

  int64_t write_calls() const {
    std::lock_guard lock(mutex_);
    return write_calls_;
  }
  int64_t bytes_written() const {
    std::lock_guard lock(mutex_);
    return bytes_written_;
  }
  bool ThreadSafe() const override { return threads_ && base_->ThreadSafe(); }

  std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                             int* error) override;
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override;
  bool FileExists(std::string_view path, int* error) override;
  bool CanReadFile(std::string_view path, int* error) override;
  bool CanWriteFile(std::string_view path) override {
    return base_->CanWriteFile(path);
  }
  bool ListDirectory(std::string_view dir, std::vector<std::string>* names,
                     int* error) override {
    return base_->ListDirectory(dir, names, error);
  }
  bool EntryExists(std::string_view path) override {
    return base_->EntryExists(path);
  }
  int64_t FileSize(std::string_view path) override {
    return base_->FileSize(path);
  }
  bool Delete(std::string_view path, int* error) override;
  bool Rename(std::string_view from, std::string_view to, int* error) override;
  bool ModTime(std::string_view path, FileTime* time) override {
    return base_->ModTime(path, time);
  }
  bool Stamp(std::string_view path, int64_t* mtime_ns, int64_t* size) override {
    return base_->Stamp(path, mtime_ns, size);
  }
  int64_t FreeSpace(std::string_view dir) override {
    return fake_free_ ? free_space_ : base_->FreeSpace(dir);
  }
  bool SameFile(std::string_view a, std::string_view b) override {
    return base_->SameFile(a, b);
  }
  bool CopyModTime(std::string_view from, std::string_view to) override {
    return base_->CopyModTime(from, to);
  }
  bool CanRename(std::string_view from, std::string_view to) override {
    return base_->CanRename(from, to);
  }
  bool Sync(std::string_view path, int* error) override;
  LockResult LockDirectory(std::string_view dir,
                           std::unique_ptr<DirLock>* lock) override {
    return base_->LockDirectory(dir, lock);
  }
  LockResult LockFile(std::string_view path,
                      std::unique_ptr<DirLock>* lock) override {
    return base_->LockFile(path, lock);
  }

  // Syncs and renames so far, in order: "sync PATH", "rename FROM".
  // REQUIRES: no call is under way on another thread.
  const std::vector<std::string>& events() const { return events_; }

 private:
  class FaultFile;
  struct Armed {
    std::string name;  // empty: not armed
    int error = 0;
  };
  // Disarms and returns true when `a` is armed for `path`.
  bool Take(Armed& a, std::string_view path);
  // Whether this question about `path` fails (FailProbe); sets *error.
  bool ProbeFails(std::string_view path, int* error);
  void Note(std::string event);
  // Decides one write of n bytes: how many bytes reach the file, and
  // whether the write fails.
  bool AllowWrite(size_t n, size_t* allowed);

  Env* base_;
  const bool threads_;
  mutable std::mutex mutex_;  // over everything below
  int64_t write_calls_ = 0;
  int64_t bytes_written_ = 0;
  int64_t fail_call_at_ = -1;  // absolute call number, -1 off
  bool keep_failing_ = true;
  int64_t byte_limit_ = -1;  // absolute byte count, -1 off
  bool disk_full_ = false;
  Armed open_, delete_, rename_, close_, sync_, probe_;
  std::vector<std::string> events_;
  int probe_skip_ = 0;
  bool fake_free_ = false;
  int64_t free_space_ = 0;
};

}  // namespace orikan::testing
