// LogEnv: the Env a run reaches the file system through. It passes every
// call on to the real Env; once told that the session log was saved as
// UTF-8, each open of the log for reading gives a file that reads as the
// Shift-JIS log it was made from, so every pass works on Shift-JIS bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace orikan {

// Thread contract: that of the Env it wraps (ThreadSafe answers as it
// does); each file it opens is used by one thread at a time, as any File.
class LogEnv : public Env {
 public:
  // REQUIRES: `base` outlives this Env and every file it opens.
  explicit LogEnv(Env& base) : base_(base) {}

  // From now on, Open(`path`, OpenMode::kRead) (the very same name) gives
  // a file whose bytes are the log's UTF-8 text encoded to CP932 as it is
  // read (sjis::Encoder: a byte order mark dropped, what CP932 lacks as
  // 〓). Only reads of its content change: the log's size, times, name and
  // rename stay the file's own. REQUIRES: no other thread uses this Env yet.
  void ReadLogAsUtf8(std::string_view path) {
    utf8_log_ = path;
    utf8_ = true;
  }
  bool reads_utf8() const { return utf8_; }

  std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                             int* error) override;
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    return base_.OpenNameless(dir, error);
  }
  bool FileExists(std::string_view path, int* error) override {
    return base_.FileExists(path, error);
  }
  bool CanReadFile(std::string_view path, int* error) override {
    return base_.CanReadFile(path, error);
  }
  bool CanWriteFile(std::string_view path) override {
    return base_.CanWriteFile(path);
  }
  bool ListDirectory(std::string_view dir, std::vector<std::string>* names,
                     int* error) override {
    return base_.ListDirectory(dir, names, error);
  }
  bool EntryExists(std::string_view path) override {
    return base_.EntryExists(path);
  }
  int64_t FileSize(std::string_view path) override {
    return base_.FileSize(path);
  }
  bool Delete(std::string_view path, int* error) override {
    return base_.Delete(path, error);
  }
  bool Rename(std::string_view from, std::string_view to, int* error) override {
    return base_.Rename(from, to, error);
  }
  bool ModTime(std::string_view path, FileTime* time) override {
    return base_.ModTime(path, time);
  }
  bool Stamp(std::string_view path, int64_t* mtime_ns, int64_t* size) override {
    return base_.Stamp(path, mtime_ns, size);
  }
  int64_t FreeSpace(std::string_view dir) override {
    return base_.FreeSpace(dir);
  }
  bool SameFile(std::string_view a, std::string_view b) override {
    return base_.SameFile(a, b);
  }
  bool CopyModTime(std::string_view from, std::string_view to) override {
    return base_.CopyModTime(from, to);
  }
  bool CanRename(std::string_view from, std::string_view to) override {
    return base_.CanRename(from, to);
  }
  bool Sync(std::string_view path, int* error) override {
    return base_.Sync(path, error);
  }
  bool SyncAll(std::span<const std::string> paths, size_t* failed,
               int* error) override {
    return base_.SyncAll(paths, failed, error);
  }
  bool ThreadSafe() const override { return base_.ThreadSafe(); }
  bool WorksAhead() const override { return base_.WorksAhead(); }
  int Processors() const override { return base_.Processors(); }
  LockResult LockDirectory(std::string_view dir,
                           std::unique_ptr<DirLock>* lock) override {
    return base_.LockDirectory(dir, lock);
  }
  LockResult LockFile(std::string_view path,
                      std::unique_ptr<DirLock>* lock) override {
    return base_.LockFile(path, lock);
  }

 private:
  Env& base_;
  bool utf8_ = false;
  std::string utf8_log_;  // the name the log is opened under
};

}  // namespace orikan
