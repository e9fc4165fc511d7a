// ForwardingEnv: the POSIX Env with every call passed on, for tests that
// change one call of a run that uses threads (FaultEnv allows none).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace orikan::testing {

// Hands each call to the Env that DefaultEnv() returns; ThreadSafe() is the one answer given here.
// A test derives from this class, overrides the call it wants to change, and reaches the normal
// behaviour through the ForwardingEnv method, since base_ is private. Files come back as the base
// made them, so their reads and writes do not pass through this class; to change those, override
// the opening call and wrap its result.
class ForwardingEnv : public Env {
 public:
  // `thread_safe`: what ThreadSafe() answers (false: a run without threads).
  explicit ForwardingEnv(bool thread_safe = true) : thread_safe_(thread_safe) {}

  std::unique_ptr<File> Open(std::string_view p, OpenMode m, int* e) override {
    return base_->Open(p, m, e);
  }
  // An override of Open alone does not catch these files: the base knows nothing of this object
  // and cannot call back into its overrides.
  std::unique_ptr<File> OpenNameless(std::string_view d, int* e) override {
    return base_->OpenNameless(d, e);
  }
  bool FileExists(std::string_view p, int* e) override {
    return base_->FileExists(p, e);
  }
  bool CanReadFile(std::string_view p, int* e) override {
    return base_->CanReadFile(p, e);
  }
  bool CanWriteFile(std::string_view p) override {
    return base_->CanWriteFile(p);
  }
  bool ListDirectory(std::string_view d, std::vector<std::string>* names,
                     int* e) override {
    return base_->ListDirectory(d, names, e);
  }
  bool EntryExists(std::string_view p) override {
    return base_->EntryExists(p);
  }
  int64_t FileSize(std::string_view p) override { return base_->FileSize(p); }
  bool Delete(std::string_view p, int* e) override {
    return base_->Delete(p, e);
  }
  bool Rename(std::string_view f, std::string_view t, int* e) override {
    return base_->Rename(f, t, e);
  }
  bool ModTime(std::string_view p, FileTime* t) override {
    return base_->ModTime(p, t);
  }
  bool Stamp(std::string_view p, int64_t* ns, int64_t* size) override {
    return base_->Stamp(p, ns, size);
  }
  int64_t FreeSpace(std::string_view d) override { return base_->FreeSpace(d); }
  bool SameFile(std::string_view a, std::string_view b) override {
    return base_->SameFile(a, b);
  }
  bool CopyModTime(std::string_view f, std::string_view t) override {
    return base_->CopyModTime(f, t);
  }
  bool CanRename(std::string_view f, std::string_view t) override {
    return base_->CanRename(f, t);
  }
  bool Sync(std::string_view p, int* e) override { return base_->Sync(p, e); }
  // Answers from the constructor's value without asking the base, so true is a promise that the
  // derived test's own overrides can be called from several threads.
  bool ThreadSafe() const override { return thread_safe_; }
  LockResult LockDirectory(std::string_view d,
                           std::unique_ptr<DirLock>* lock) override {
    return base_->LockDirectory(d, lock);
  }
  LockResult LockFile(std::string_view p,
                      std::unique_ptr<DirLock>* lock) override {
    return base_->LockFile(p, lock);
  }

 private:
  Env* base_ = DefaultEnv();
  const bool thread_safe_;
};

}  // namespace orikan::testing
