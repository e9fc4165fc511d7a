// DryRunEnv: an Env over another that converts as a run would and changes
// nothing on the disk. Reads and questions about files the run has not
// touched go to the real Env; every file the run makes, empties or adds
// to lives in a file without a name (on the file system of the file it
// stands for, else in the temporary folder), and its renames, deletions
// and times are kept here, so that the run's later opens, existence
// checks, sizes and listings see the state a real run would have made.
// It also keeps the account of what each run would change, for the dry
// run's table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace orikan {

// What one run would do to one file (DryRunEnv::Changes).
struct DryRunChange {
  enum Kind {
    kAppended,  // an existing file grows by `lines` and `bytes`
    kCreated,   // a new file of `lines` and `bytes`
    kReplaced,  // an existing file is made afresh with `lines` and `bytes`
    kRenamed,   // `from` takes this name (lines and bytes -1)
    kDeleted,   // an existing file goes (lines and bytes -1)
  };
  std::string path;  // as the run named it
  Kind kind = kAppended;
  bool existed = false;  // there when the run began (as the run found it)
  // Line ends added (CR LF; LF in a file without CR LF, as a UTF-8 copy).
  int64_t lines = -1;
  int64_t bytes = -1;
  std::string from;  // kRenamed: the name the file had
};

// Thread contract: as the Env it wraps (ThreadSafe answers as it does);
// its own state is guarded by a mutex, and each file it opens is used by
// one thread at a time, as any File. BeginRun and Changes are called
// between runs, by the thread that drives them.
class DryRunEnv : public Env {
 public:
  // REQUIRES: `base` outlives this Env and every file it opens.
  explicit DryRunEnv(Env& base);
  ~DryRunEnv() override;
  DryRunEnv(const DryRunEnv&) = delete;
  DryRunEnv& operator=(const DryRunEnv&) = delete;

  // Start the account of a new run; what earlier runs changed stays (each
  // run of a call finds the files as the runs before it left them).
  void BeginRun();
  // What the run since BeginRun would have changed, in the order it first
  // touched each file; files it made and removed again are left out.
  std::vector<DryRunChange> Changes();

  std::unique_ptr<File> Open(std::string_view path, OpenMode mode,
                             int* error) override;
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override;
  bool FileExists(std::string_view path, int* error) override;
  bool CanReadFile(std::string_view path, int* error) override;
  bool CanWriteFile(std::string_view path) override;
  bool ListDirectory(std::string_view dir, std::vector<std::string>* names,
                     int* error) override;
  bool EntryExists(std::string_view path) override;
  int64_t FileSize(std::string_view path) override;
  bool Delete(std::string_view path, int* error) override;
  bool Rename(std::string_view from, std::string_view to, int* error) override;
  bool ModTime(std::string_view path, FileTime* time) override;
  bool Stamp(std::string_view path, int64_t* mtime_ns, int64_t* size) override;
  int64_t FreeSpace(std::string_view dir) override {
    return base_.FreeSpace(dir);
  }
  bool SameFile(std::string_view a, std::string_view b) override {
    return base_.SameFile(a, b);
  }
  bool CopyModTime(std::string_view from, std::string_view to) override;
  bool CanRename(std::string_view from, std::string_view to) override;
  // Nothing is written, so nothing is synced: true for a file or directory
  // that is there (in the state the run made), false for one that is gone.
  bool Sync(std::string_view path, int* error) override;
  bool ThreadSafe() const override { return base_.ThreadSafe(); }
  bool WorksAhead() const override { return base_.WorksAhead(); }
  int Processors() const override { return base_.Processors(); }
  // The real directory lock (it leaves nothing behind).
  LockResult LockDirectory(std::string_view dir,
                           std::unique_ptr<DirLock>* lock) override {
    return base_.LockDirectory(dir, lock);
  }
  // The lock of an existing file, taken without making or changing it;
  // kUnavailable for a file that is not there (none is made for it).
  LockResult LockFile(std::string_view path,
                      std::unique_ptr<DirLock>* lock) override;

  struct Blob;   // the content a run wrote, in a file without a name
  struct Entry;  // a name as the run left it

 private:
  // A file's state as a run sees it, for the account.
  struct View {
    bool present = false;
    int64_t size = 0;
    std::string real;   // the real file its content begins with, if any
    int64_t real_size = 0;
    std::shared_ptr<Blob> blob;
    int64_t blob_crlf = 0, blob_lf = 0;
  };
  struct Touch {
    std::string path;   // its key
    std::string shown;  // as the run first named it
    View before;
    std::string from, from_shown;  // the last rename onto it in this run
  };

  // The key `path` is kept under (see Key in the .cc).
  std::string KeyOf(std::string_view path) const;
  // REQUIRES: mu_ held, for every member function below.
  Entry* Find(const std::string& key);
  View ViewOf(const std::string& key);
  // Note the first change of this run to `key`, with the state before it.
  void Note(const std::string& key, std::string_view shown);
  // A new empty file without a name near `path`'s directory.
  std::shared_ptr<Blob> NewBlob(std::string_view dir, int* error);
  // Whether a file could be made at `key` now, replacing what is there as
  // a work file's open does; *error when not.
  bool CanMake(const std::string& key, int* error);
  bool PresentLocked(const std::string& key);
  bool StampLocked(const std::string& key, int64_t* mtime_ns, int64_t* size);

  // Give the file without a name `blob` the name `path` (File::Link).
  bool LinkBlob(std::string_view path, const std::shared_ptr<Blob>& blob,
                int* error);
  friend class DryRunFile;

  Env& base_;
  std::string cwd_;  // relative paths are keyed from here
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
  std::vector<Touch> touches_;
};

}  // namespace orikan
