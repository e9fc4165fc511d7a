/*
 * Arms faults and applies them to calls on their way to the base Env. A setter stores a fault
 * under the mutex; a later call on a path asks Take, which matches the name and disarms the fault,
 * and a hit returns the failure without reaching the base. Writes go another way: Open wraps the
 * base's file in a FaultFile, whose Write asks AllowWrite, so all files opened by name share one
 * set of counters. A close fault is bound to its file at Open, so FailClose has to come before the
 * file is opened.
 */
#include "tests/testlib/fault_env.h"

namespace orikan::testing {

class FaultEnv::FaultFile : public File {
 public:
  // `env` null: a file without a name, never failed and never counted.
  FaultFile(std::unique_ptr<File> base, FaultEnv* env, bool fail_close)
      : base_(std::move(base)), env_(env), fail_close_(fail_close) {}

  long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
  // The permitted part is written even when the call is to fail, so a write that crosses the byte
  // limit leaves its first bytes in the file.
  bool Write(const char* buf, size_t n) override {
    if (env_ == nullptr) return base_->Write(buf, n);
    size_t allowed = n;
    const bool ok = env_->AllowWrite(n, &allowed);
    if (allowed > 0 && !base_->Write(buf, allowed)) return false;
    return ok;
  }
  bool Close() override {
    const bool ok = base_->Close();
    return ok && !fail_close_;
  }
  bool Rewind() override { return base_->Rewind(); }
  long ReadAt(int64_t offset, char* buf, size_t n) override {
    return base_->ReadAt(offset, buf, n);
  }
  int64_t Size() override { return base_->Size(); }
  bool Identity(FileId* id) override { return base_->Identity(id); }
  bool Link(std::string_view path, int* error) override {
    return base_->Link(path, error);
  }

 private:
  std::unique_ptr<File> base_;
  FaultEnv* env_;
  bool fail_close_;
};

namespace {

bool Matches(std::string_view name, std::string_view path) {
  if (path == name) return true;
  // The strict size test keeps the index of the '/' from going below zero. For "a.log" and
  // "/x/a.log" the tail starts at 3 and the byte at 2 is '/', a match; "/x/ba.log" has 'b' there
  // and is refused.
  return path.size() > name.size() &&
         path.substr(path.size() - name.size()) == name &&
         path[path.size() - name.size() - 1] == '/';
}

}  // namespace

void FaultEnv::FailWriteCall(int64_t n, bool keep_failing) {
  std::lock_guard lock(mutex_);
  // After 5 writes, n = 1 stores 6; AllowWrite raises its counter before it compares, so the very
  // next write is number 6 and fails.
  fail_call_at_ = write_calls_ + n;
  keep_failing_ = keep_failing;
}

void FaultEnv::FailAfterBytes(int64_t bytes) {
  std::lock_guard lock(mutex_);
  byte_limit_ = bytes_written_ + bytes;
}

void FaultEnv::FailOpen(std::string_view name, int error) {
  std::lock_guard lock(mutex_);
  open_ = {std::string(name), error};
}
void FaultEnv::FailDelete(std::string_view name, int error) {
  std::lock_guard lock(mutex_);
  delete_ = {std::string(name), error};
}
void FaultEnv::FailRename(std::string_view name, int error) {
  std::lock_guard lock(mutex_);
  rename_ = {std::string(name), error};
}
void FaultEnv::FailClose(std::string_view name) {
  std::lock_guard lock(mutex_);
  close_ = {std::string(name), 0};
}
void FaultEnv::FailProbe(std::string_view name, int error, int skip) {
  std::lock_guard lock(mutex_);
  probe_ = {std::string(name), error};
  probe_skip_ = skip;
}
void FaultEnv::FailSync(std::string_view name, int error) {
  std::lock_guard lock(mutex_);
  sync_ = {std::string(name), error};
}

void FaultEnv::Note(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

// Test and disarm share one lock, so two threads cannot both take the same fault. Only the name is
// cleared: callers read the error after this returns true.
bool FaultEnv::Take(Armed& a, std::string_view path) {
  std::lock_guard lock(mutex_);
  if (a.name.empty() || !Matches(a.name, path)) return false;
  a.name.clear();
  return true;
}

bool FaultEnv::AllowWrite(size_t n, size_t* allowed) {
  std::lock_guard lock(mutex_);
  ++write_calls_;
  *allowed = n;
  if (disk_full_) {
    *allowed = 0;
    return false;
  }
  if (fail_call_at_ >= 0 && write_calls_ >= fail_call_at_) {
    if (write_calls_ == fail_call_at_ || keep_failing_) {
      *allowed = 0;
      return false;
    }
  }
  // With a limit of 150 and 140 bytes written, a write of 30 gets 10 through and fails, while a
  // write of exactly 10 still succeeds. Nothing clears disk_full_ again, so the disk stays full
  // for the life of this Env.
  if (byte_limit_ >= 0 &&
      bytes_written_ + static_cast<int64_t>(n) > byte_limit_) {
    *allowed = static_cast<size_t>(byte_limit_ - bytes_written_);
    bytes_written_ = byte_limit_;
    disk_full_ = true;
    return false;
  }
  bytes_written_ += static_cast<int64_t>(n);
  return true;
}

std::unique_ptr<File> FaultEnv::Open(std::string_view path, OpenMode mode,
                                     int* error) {
  if (Take(open_, path)) {
    if (error != nullptr) *error = open_.error;
    return nullptr;
  }
  std::unique_ptr<File> file = base_->Open(path, mode, error);
  if (!file) return nullptr;
  // The close fault is taken only once the base has opened the file, so a failed open leaves it
  // armed.
  return std::make_unique<FaultFile>(std::move(file), this, Take(close_, path));
}

bool FaultEnv::FileExists(std::string_view path, int* error) {
  if (ProbeFails(path, error)) return false;
  return base_->FileExists(path, error);
}

bool FaultEnv::CanReadFile(std::string_view path, int* error) {
  if (ProbeFails(path, error)) return false;
  return base_->CanReadFile(path, error);
}

bool FaultEnv::ProbeFails(std::string_view path, int* error) {
  bool skipped = false;
  {
    // This lock must end before Take, which locks the same non-recursive mutex. With a skip of 2,
    // two matching questions lower the count and are answered, and the third reaches Take and
    // fails.
    std::lock_guard lock(mutex_);
    if (!probe_.name.empty() && Matches(probe_.name, path) && probe_skip_ > 0) {
      --probe_skip_;
      skipped = true;
    }
  }
  if (!skipped && Take(probe_, path)) {
    if (error != nullptr) *error = probe_.error;
    return true;
  }
  return false;
}

std::unique_ptr<File> FaultEnv::OpenNameless(std::string_view dir,
                                             int* error) {
  std::unique_ptr<File> file = base_->OpenNameless(dir, error);
  if (!file) return nullptr;
  return std::make_unique<FaultFile>(std::move(file), nullptr, false);
}

bool FaultEnv::Delete(std::string_view path, int* error) {
  if (Take(delete_, path)) {
    if (error != nullptr) *error = delete_.error;
    return false;
  }
  return base_->Delete(path, error);
}

bool FaultEnv::Rename(std::string_view from, std::string_view to, int* error) {
  // Noted before the fault is tried, so events() also lists renames that fail.
  Note("rename " + std::string(from));
  if (Take(rename_, from) || Take(rename_, to)) {
    if (error != nullptr) *error = rename_.error;
    return false;
  }
  return base_->Rename(from, to, error);
}

bool FaultEnv::Sync(std::string_view path, int* error) {
  Note("sync " + std::string(path));
  if (Take(sync_, path)) {
    if (error != nullptr) *error = sync_.error;
    return false;
  }
  return base_->Sync(path, error);
}

}  // namespace orikan::testing
