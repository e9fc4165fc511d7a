/*
 * Lets a run carry out its file operations while the real files keep their content and names. What
 * the run writes goes into nameless blobs, and a map from path key to entry holds each name as the
 * run left it; lookups such as FileSize ask that map first and turn to the real Env for names
 * without an entry. An entry joins the start of a real file with a blob, and DryRunFile reads the
 * two as one. Note must store a name's earlier state before its entry changes, because Changes
 * builds its report by comparing that state with the present one. One mutex guards the map and the
 * notes, and each blob has its own for its counts.
 */
#include "platform/dry_run_env.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/env_posix.h"

namespace orikan {

namespace {

// Wall clock time, because StampLocked hands out blob times and real files' modification times
// alike.
int64_t NowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The name a path is kept under: absolute, its "." and ".." steps and
// doubled slashes resolved as written (links are not followed), so that
// each spelling a run uses for one file finds the same entry.
std::string Key(std::string_view path, const std::string& cwd) {
  // An empty path becomes the current directory with a slash at its end, as in "/w/". With an
  // empty cwd, relative paths count from the root.
  std::string full = !path.empty() && path[0] == '/'
                         ? std::string(path)
                         : cwd + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  // With cwd "/w", the path "a/../b//c" is split from "/w/a/../b//c": "w" and "a" are pushed, ".."
  // takes "a" off, the empty part is skipped, and the key is "/w/b/c".
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root stays at the root, as in POSIX paths.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string key;
  for (std::string_view part : parts) key.append("/").append(part);
  // "name/" names a directory only: kept apart from the file "name".
  if (key.empty() || full.back() == '/') key += '/';
  return key;
}

// The directory part of a key, with its slash.
std::string DirOf(const std::string& key) {
  // "/w/a" gives "/w/", and a key that already ends in a slash gives itself.
  return key.substr(0, key.rfind('/') + 1);
}

// The directory `dir` names, as a key that ends in a slash.
std::string DirKey(std::string_view dir, const std::string& cwd) {
  std::string key = Key(dir, cwd);
  // "." resolves to "/w" without a slash, while DirOf's results end in one; ListDirectory compares
  // the two.
  if (key.back() != '/') key += '/';
  return key;
}


}  // namespace

// What the run wrote into a file, kept in a file without a name. Written
// at its end only (every file of a run is written from start to end), read
// anywhere; the line ends are counted as they are written.
struct DryRunEnv::Blob {
  // Takes over the descriptor and closes it in the destructor. The time of making counts as the
  // modification time until the first append.
  explicit Blob(int f) : fd(f), mtime_ns(NowNs()) {}
  ~Blob() { ::close(fd); }
  Blob(const Blob&) = delete;
  Blob& operator=(const Blob&) = delete;

  // On failure size and the counts stay as they were, so bytes already put down by a partial write
  // lie beyond the recorded end and the next append writes over them.
  bool Append(const char* buf, size_t n) {
    std::lock_guard lock(mu);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pwrite(fd, buf + done, n - done,
                                 static_cast<off_t>(size + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    const char* const end = buf + n;
    for (const char* p = buf;;) {
      const char* nl = static_cast<const char*>(
          std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (nl == nullptr) break;
      ++lf;
      // A pair may be split between two calls: after "a\r", the append of "\n" finds nl at buf and
      // relies on last_cr, so it still counts as one CR LF.
      if (nl > buf ? nl[-1] == '\r' : last_cr) ++crlf;
      p = nl + 1;
    }
    // An empty append must leave last_cr alone, since the last byte of the file is still the same.
    if (n > 0) last_cr = buf[n - 1] == '\r';
    size += static_cast<int64_t>(n);
    ++writes;
    mtime_ns = NowNs();
    return true;
  }

  // Needs no lock for the position: pread takes its own offset and does not move a shared one. An
  // offset at the end returns 0.
  long ReadAt(int64_t offset, char* buf, size_t n) {
    for (;;) {
      const ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(offset));
      if (r >= 0) return static_cast<long>(r);
      if (errno != EINTR) return -1;
    }
  }

  struct Counts {
    int64_t size, crlf, lf, mtime_ns;
    uint64_t writes;
  };
  // Copies all the counts under one lock, so that they belong to the same moment even while
  // another thread appends.
  Counts Get() {
    std::lock_guard lock(mu);
    return Counts{size, crlf, lf, mtime_ns, writes};
  }

  const int fd;
  std::mutex mu;
  int64_t size = 0;
  int64_t crlf = 0;  // CR LF pairs
  int64_t lf = 0;    // LF bytes, those of the pairs included
  bool last_cr = false;
  int64_t mtime_ns;
  uint64_t writes = 0;
};

// A name as the run left it: gone, or a file whose content is the first
// `real_size` bytes of the real file `real` (when not empty) followed by
// `blob` (when set).
struct DryRunEnv::Entry {
  bool present = true;
  // After a rename this differs from the entry's own key: it names the file on the real disk,
  // which was never moved.
  std::string real;
  int64_t real_size = 0;
  // Shared with open files and with views, so the content outlives the entry when the name is
  // deleted or made anew.
  std::shared_ptr<Blob> blob;
  // A time given by CopyModTime, while nothing was written after it.
  bool has_time = false;
  int64_t time_ns = 0;
  // The blob's count of appends when the time was given. Once the two differ, the copied time no
  // longer holds.
  uint64_t time_writes = 0;
};

// A file of the dry run: reads its entry's content as it was at the open,
// appends to its blob.
class DryRunFile : public File {
 public:
  DryRunFile(DryRunEnv* env, std::string real, int64_t real_size,
             std::shared_ptr<DryRunEnv::Blob> blob, bool writable,
             bool nameless)
      : env_(env),
        real_(std::move(real)),
        real_size_(real_size),
        blob_(std::move(blob)),
        writable_(writable),
        nameless_(nameless) {}

  long Read(char* buf, size_t n) override {
    if (pos_ < real_size_) {
      // Opened at the first read that needs it. The real file still stands under real_, even when
      // the run has renamed or deleted that name.
      if (!real_file_) {
        int error = 0;
        real_file_ = env_->base_.Open(real_, OpenMode::kRead, &error);
        if (!real_file_) return -1;
      }
      // One call never crosses from the real part into the blob. With 100 real bytes, a read of 64
      // at position 90 returns 10, and the next one starts at blob offset 0.
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(real_size_ - pos_,
                                                static_cast<int64_t>(n)));
      const long r = real_file_->Read(buf, want);
      if (r <= 0) return -1;  // the real file was cut meanwhile
      pos_ += r;
      return r;
    }
    if (!blob_) return 0;
    const long r = blob_->ReadAt(pos_ - real_size_, buf, n);
    if (r > 0) pos_ += r;
    return r;
  }
  // What the run wrote, at an offset (a file with no real part only).
  long ReadAt(int64_t offset, char* buf, size_t n) override {
    if (real_size_ != 0 || !blob_) return -1;
    return blob_->ReadAt(offset, buf, n);
  }
  bool Write(const char* buf, size_t n) override {
    // Appends at the blob's end whatever pos_ is, so reading and writing through one file do not
    // disturb each other.
    return writable_ && blob_ && blob_->Append(buf, n);
  }
  bool Close() override {
    if (real_file_) real_file_->Close();
    real_file_.reset();
    return true;
  }
  bool Rewind() override {
    // Dropping the real file makes the next Read open it again from its first byte, in step with
    // pos_ = 0.
    if (real_file_) real_file_->Close();
    real_file_.reset();
    pos_ = 0;
    return true;
  }
  bool Link(std::string_view path, int* error) override {
    // Only files from OpenNameless may be given a name this way; the others got their entry in
    // Open.
    if (!nameless_) {
      *error = kIoAccessDenied;
      return false;
    }
    return env_->LinkBlob(path, blob_, error);
  }

 private:
  // Not owned: the environment must outlive every file it hands out, since Read and Link go
  // through it.
  DryRunEnv* env_;
  std::string real_;
  int64_t real_size_;
  std::shared_ptr<DryRunEnv::Blob> blob_;
  bool writable_;
  bool nameless_;
  // Position in the joined content: below real_size_ it lies in the real file, from there on in
  // the blob.
  int64_t pos_ = 0;
  std::unique_ptr<File> real_file_;
};

DryRunEnv::DryRunEnv(Env& base) : base_(base) {
  char cwd[PATH_MAX];
  // Read once, so relative paths keep their meaning for the life of this object even if the
  // process changes directory.
  if (::getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
}

std::string DryRunEnv::KeyOf(std::string_view path) const {
  return Key(path, cwd_);
}
// Defined here, where Entry and Blob are complete types, so that the members holding them can be
// destroyed.
DryRunEnv::~DryRunEnv() = default;

// Clears the notes but not the entries: a following run sees the files the earlier one left, and
// Changes reports only what happens from here on.
void DryRunEnv::BeginRun() {
  std::lock_guard lock(mu_);
  touches_.clear();
}

// The caller holds mu_. Null means that the run has no record of the name and the real file system
// answers; an entry with present false means that the name is gone, whatever stands on the real
// disk.
DryRunEnv::Entry* DryRunEnv::Find(const std::string& key) {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.get();
}

// Describes a name without an entry as a real file with no blob, so that Changes can compare both
// kinds alike. The view shares the blob, which keeps the earlier one alive for the comparison by
// pointer.
DryRunEnv::View DryRunEnv::ViewOf(const std::string& key) {
  View view;
  Entry* e = Find(key);
  if (e == nullptr) {
    view.present = base_.EntryExists(key);
    if (view.present) {
      view.real = key;
      view.real_size = view.size = std::max<int64_t>(base_.FileSize(key), 0);
    }
    return view;
  }
  view.present = e->present;
  if (!e->present) return view;
  view.real = e->real;
  view.real_size = e->real_size;
  view.blob = e->blob;
  view.size = e->real_size;
  if (e->blob) {
    const Blob::Counts c = e->blob->Get();
    view.size += c.size;
    view.blob_crlf = c.crlf;
    view.blob_lf = c.lf;
  }
  return view;
}

void DryRunEnv::Note(const std::string& key, std::string_view shown) {
  for (const Touch& t : touches_) {
    // Only the first note counts. A file created and then appended to is still compared with its
    // state before the creation.
    if (t.path == key) return;
  }
  touches_.push_back(Touch{key, std::string(shown), ViewOf(key), {}, {}});
}

std::shared_ptr<DryRunEnv::Blob> DryRunEnv::NewBlob(std::string_view dir,
                                                    int* error) {
  // On the file system the real file would be on, so that the disk holds
  // the content as it would the files; else in the temporary folder; in
  // memory as the last resort.
  std::string here(dir.empty() ? std::string_view(".") : dir);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string places[] = {here, tmpdir && *tmpdir ? tmpdir : "/tmp",
                                "/tmp"};
  int err = 0;
  for (const std::string& place : places) {
    int fd;
    do {
      fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return std::make_shared<Blob>(fd);
    // Keeps the first failure, the one from the folder where the real file would be, since that is
    // what the caller should hear about.
    if (err == 0) err = errno;
  }
  const int fd = ::memfd_create("orikan-dry-run", MFD_CLOEXEC);
  if (fd >= 0) return std::make_shared<Blob>(fd);
  *error = IoErrorFromErrno(err, true);
  return nullptr;
}

bool DryRunEnv::CanMake(const std::string& key, int* error) {
  Entry* e = Find(key);
  if (e != nullptr && e->present) return true;  // one of the run's files
  // What stands at the name in the real folder (unless the run removed it)
  // must be a file that may be replaced, in a folder that takes entries.
  const bool real_there = base_.EntryExists(key);
  // Replacing an existing name is asked as a rename onto itself; a free name is asked as a new
  // file. A name the run removed comes here too and is judged by what still stands on the real
  // disk.
  const bool ok = real_there ? base_.CanRename(key, key)
                             : base_.CanWriteFile(key);
  if (ok) return true;
  const std::string dir = DirOf(key);
  *error = !dir.empty() && !base_.EntryExists(dir) ? kIoPathNotFound
                                                   : kIoAccessDenied;
  return false;
}

std::unique_ptr<File> DryRunEnv::Open(std::string_view path, OpenMode mode,
                                      int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  Entry* e = Find(key);
  // The real file may still be there, but for the run the name is gone. The creating modes pass on
  // and may make it again.
  if (e != nullptr && !e->present &&
      (mode == OpenMode::kRead || mode == OpenMode::kAppend)) {
    *error = kIoFileNotFound;
    return nullptr;
  }
  switch (mode) {
    case OpenMode::kRead:
      if (e == nullptr) {
        // A name without an entry is read straight from the real file, so the lock is not needed
        // while that opens.
        lock.unlock();
        return base_.Open(path, mode, error);
      }
      return std::make_unique<DryRunFile>(this, e->real, e->real_size,
                                          e->blob, false, false);
    case OpenMode::kAppend: {
      if (e == nullptr) {
        // A real file the run adds to: its bytes stay where they are, and
        // what is added goes after them.
        int err = 0;
        if (!base_.CanReadFile(key, &err)) {
          *error = err != 0 ? err : kIoFileNotFound;
          return nullptr;
        }
        if (!base_.CanWriteFile(key)) {
          *error = kIoAccessDenied;
          return nullptr;
        }
        // Made before Note and before the entry, so that a failure leaves neither a note nor an
        // entry behind.
        std::shared_ptr<Blob> tail = NewBlob(DirOf(key), error);
        if (!tail) return nullptr;
        Note(key, path);
        auto entry = std::make_unique<Entry>();
        entry->real = key;
        // Fixes where the real part ends. Blob offset 0 follows this byte, so a later growth of
        // the real file does not shift what the run added.
        entry->real_size = std::max<int64_t>(base_.FileSize(key), 0);
        entry->blob = std::move(tail);
        e = entry.get();
        entries_[key] = std::move(entry);
      } else {
        Note(key, path);
        // An entry that came from renaming a real file or from CopyModTime has no blob until
        // something is appended to it.
        if (!e->blob && !(e->blob = NewBlob(DirOf(key), error))) return nullptr;
      }
      return std::make_unique<DryRunFile>(this, e->real, e->real_size,
                                          e->blob, true, false);
    }
    case OpenMode::kCreate:
    case OpenMode::kCreateTemp: {
      if (!CanMake(key, error)) return nullptr;
      std::shared_ptr<Blob> blob = NewBlob(DirOf(key), error);
      if (!blob) return nullptr;
      Note(key, path);
      auto entry = std::make_unique<Entry>();
      entry->blob = blob;
      // A new entry with a new blob instead of emptying the old one: files already open keep their
      // content, and Changes sees another blob and reports a replacement.
      entries_[key] = std::move(entry);
      return std::make_unique<DryRunFile>(this, std::string(), 0,
                                          std::move(blob), true, false);
    }
  }
  return nullptr;
}

std::unique_ptr<File> DryRunEnv::OpenNameless(std::string_view dir,
                                              int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  // Makes neither a note nor an entry. Unless Link gives it a name, the content vanishes with the
  // file.
  std::shared_ptr<Blob> blob = NewBlob(KeyOf(dir), error);
  if (!blob) return nullptr;
  return std::make_unique<DryRunFile>(this, std::string(), 0, std::move(blob),
                                      true, true);
}

bool DryRunEnv::LinkBlob(std::string_view path,
                         const std::shared_ptr<Blob>& blob, int* error) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(mu_);
  if (!CanMake(key, error)) return false;
  Note(key, path);
  auto entry = std::make_unique<Entry>();
  // The name and the open nameless file share the blob, so what is written after the link also
  // shows under the name.
  entry->blob = blob;
  entries_[key] = std::move(entry);
  return true;
}

bool DryRunEnv::FileExists(std::string_view path, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  {
    std::lock_guard lock(mu_);
    if (Entry* e = Find(KeyOf(path))) return e->present;
  }
  // As the real question, without opening the file for writing: a regular
  // file that opens for reading and may be written. One that is not
  // read-only but may not be written leaves the question open, as the
  // real open for writing would.
  if (!base_.CanReadFile(path, error)) return false;
  if (base_.CanWriteFile(path)) return true;
  const std::string p(path);
  struct stat st;
  // A file with mode 0644 that this user may not write gives kIoAccessDenied; one with mode 0444
  // gives a plain false without that error.
  if (::stat(p.c_str(), &st) == 0 &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
    *error = kIoAccessDenied;
  return false;
}

bool DryRunEnv::CanReadFile(std::string_view path, int* error) {
  {
    std::lock_guard lock(mu_);
    if (Entry* e = Find(KeyOf(path))) {
      // For a name the run removed the result is false with error 0: absent, not unreadable.
      if (error != nullptr) *error = 0;
      return e->present;
    }
  }
  return base_.CanReadFile(path, error);
}

bool DryRunEnv::CanWriteFile(std::string_view path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(mu_);
  if (Entry* e = Find(key)) {
    if (e->present) return true;
    // The run removed the name but the real file still stands, so the question is whether it could
    // be replaced, not whether it could be written.
    return base_.EntryExists(key) ? base_.CanRename(key, key)
                                  : base_.CanWriteFile(key);
  }
  return base_.CanWriteFile(path);
}

bool DryRunEnv::ListDirectory(std::string_view dir,
                              std::vector<std::string>* names, int* error) {
  if (!base_.ListDirectory(dir, names, error)) return false;
  const std::string dkey = DirKey(dir, cwd_);
  std::lock_guard lock(mu_);
  for (const auto& [key, entry] : entries_) {
    // Takes the direct children only: for "/w/" the key "/w/a" matches and "/w/sub/a" does not.
    if (DirOf(key) != dkey) continue;
    const std::string name = key.substr(dkey.size());
    const auto it = std::find(names->begin(), names->end(), name);
    // A name found both on the real disk and in the map must be listed once, so it is added only
    // when the real listing lacks it.
    if (entry->present && it == names->end()) names->push_back(name);
    if (!entry->present && it != names->end()) names->erase(it);
  }
  return true;
}

bool DryRunEnv::PresentLocked(const std::string& key) {
  if (Entry* e = Find(key)) return e->present;
  return base_.EntryExists(key);
}

bool DryRunEnv::EntryExists(std::string_view path) {
  {
    std::lock_guard lock(mu_);
    if (Entry* e = Find(KeyOf(path))) return e->present;
  }
  return base_.EntryExists(path);
}

int64_t DryRunEnv::FileSize(std::string_view path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(mu_);
  if (Find(key) == nullptr) return base_.FileSize(path);
  const View view = ViewOf(key);
  return view.present ? view.size : -1;
}

bool DryRunEnv::Delete(std::string_view path, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  const std::string key = KeyOf(path);
  std::lock_guard lock(mu_);
  Entry* e = Find(key);
  if (e == nullptr) {
    if (!base_.EntryExists(key)) {
      const std::string dir = DirOf(key);
      *error = !dir.empty() && !base_.EntryExists(dir) ? kIoPathNotFound
                                                       : kIoFileNotFound;
      return false;
    }
    // unlink's own rule: not read-only, in a folder whose entries change.
    if (!base_.CanRename(key, key)) {
      *error = kIoAccessDenied;
      return false;
    }
  } else if (!e->present) {
    *error = kIoFileNotFound;
    return false;
  }
  Note(key, path);
  // The name needs an entry that says it is gone. Erasing the entry instead would let the real
  // file show through again.
  auto gone = std::make_unique<Entry>();
  gone->present = false;
  entries_[key] = std::move(gone);
  return true;
}

bool DryRunEnv::Rename(std::string_view from, std::string_view to,
                       int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  const std::string fkey = KeyOf(from);
  const std::string tkey = KeyOf(to);
  std::lock_guard lock(mu_);
  if (!PresentLocked(fkey)) {
    *error = kIoFileNotFound;
    return false;
  }
  // Renaming a name to itself succeeds without a note. Going on would be wrong, as the two entries
  // set at the end would fall on one key.
  if (fkey == tkey) return true;
  const std::string tdir = DirOf(tkey);
  if (!tdir.empty() && !base_.EntryExists(tdir)) {
    *error = kIoPathNotFound;
    return false;
  }
  if (!base_.CanRename(fkey, tkey)) {
    *error = kIoAccessDenied;
    return false;
  }
  // Built before the map changes, because the old entry is destroyed when its name is marked gone.
  // The copy shares the blob.
  auto moved = std::make_unique<Entry>();
  if (Entry* e = Find(fkey)) {
    *moved = *e;
  } else {
    // The content stays in the real file under its old name, and the new name only points to it.
    moved->real = fkey;
    moved->real_size = std::max<int64_t>(base_.FileSize(fkey), 0);
  }
  Note(fkey, from);
  Note(tkey, to);
  // Runs after both notes, so the target's touch is sure to exist. A later rename onto the same
  // target overwrites the source kept here.
  for (Touch& t : touches_) {
    if (t.path == tkey) {
      t.from = fkey;
      t.from_shown = from;
    }
  }
  auto gone = std::make_unique<Entry>();
  gone->present = false;
  entries_[fkey] = std::move(gone);
  entries_[tkey] = std::move(moved);
  return true;
}

// The caller holds mu_. The time comes from the first source that fits: a time given by
// CopyModTime with no append since, the blob's own time if the run wrote or made the file, else
// the real file's time.
bool DryRunEnv::StampLocked(const std::string& key, int64_t* mtime_ns,
                            int64_t* size) {
  Entry* e = Find(key);
  if (e == nullptr) return base_.Stamp(key, mtime_ns, size);
  if (!e->present) return false;
  Blob::Counts c{0, 0, 0, 0, 0};
  if (e->blob) c = e->blob->Get();
  *size = e->real_size + c.size;
  if (e->has_time && c.writes == e->time_writes) {
    *mtime_ns = e->time_ns;
  } else if (e->blob && (c.writes > 0 || e->real.empty())) {
    *mtime_ns = c.mtime_ns;  // written, or made, by the run
  } else {
    int64_t real_size = 0;
    // Asked under the real name, which may differ from key after a rename. The size it gives is
    // dropped, as *size already holds both parts.
    if (!base_.Stamp(e->real, mtime_ns, &real_size)) return false;
  }
  return true;
}

bool DryRunEnv::Stamp(std::string_view path, int64_t* mtime_ns,
                      int64_t* size) {
  std::lock_guard lock(mu_);
  return StampLocked(KeyOf(path), mtime_ns, size);
}

bool DryRunEnv::ModTime(std::string_view path, FileTime* time) {
  const std::string key = KeyOf(path);
  int64_t ns = 0, size = 0;
  {
    std::lock_guard lock(mu_);
    if (Find(key) == nullptr) return base_.ModTime(path, time);
    if (!StampLocked(key, &ns, &size)) return false;
  }
  // Only whole seconds are passed on: 1,500,000,000 ns becomes 1.
  return LocalFileTime(static_cast<time_t>(ns / 1000000000), time);
}

bool DryRunEnv::CopyModTime(std::string_view from, std::string_view to) {
  const std::string fkey = KeyOf(from);
  const std::string tkey = KeyOf(to);
  std::lock_guard lock(mu_);
  int64_t ns = 0, size = 0;
  if (!StampLocked(fkey, &ns, &size)) return false;
  Entry* e = Find(tkey);
  if (e == nullptr) {
    // A real file that only gets a time: kept here with its content.
    int64_t to_ns = 0, to_size = 0;
    if (!base_.Stamp(tkey, &to_ns, &to_size)) return false;
    Note(tkey, to);
    auto entry = std::make_unique<Entry>();
    entry->real = tkey;
    entry->real_size = to_size;
    e = entry.get();
    entries_[tkey] = std::move(entry);
  } else if (!e->present) {
    return false;
  }
  e->has_time = true;
  e->time_ns = ns;
  // Remembers how much had been written, so that the next append makes StampLocked fall back to
  // the blob's time.
  e->time_writes = e->blob ? e->blob->Get().writes : 0;
  return true;
}

bool DryRunEnv::CanRename(std::string_view from, std::string_view to) {
  // Answered by the real file system alone; the entries are not consulted.
  return base_.CanRename(from, to);
}

bool DryRunEnv::Sync(std::string_view path, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  const std::string key = KeyOf(path);
  std::lock_guard lock(mu_);
  // There is nothing to put on the disk, so success only means that the name is there for the run.
  if (PresentLocked(key)) return true;
  *error = kIoFileNotFound;
  return false;
}

LockResult DryRunEnv::LockFile(std::string_view path,
                                          std::unique_ptr<DirLock>* lock) {
  {
    std::lock_guard guard(mu_);
    // A name with an entry may have no real file, or one with other content, so there is nothing
    // fitting to lock.
    if (Find(KeyOf(path)) != nullptr) return LockResult::kUnavailable;
  }
  int error = 0;
  // A NUL byte would end the C string early, and open would then take a different, shorter path.
  if (path.find('\0') != std::string_view::npos ||
      !base_.CanReadFile(path, &error))
    return LockResult::kUnavailable;
  const std::string p(path);
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  const int fd =
      ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  return LockDescriptor(fd, lock);
}

std::vector<DryRunChange> DryRunEnv::Changes() {
  std::lock_guard lock(mu_);
  std::vector<DryRunChange> changes;
  for (const Touch& t : touches_) {
    const View& b = t.before;
    const View a = ViewOf(t.path);
    if (!b.present && !a.present) continue;  // made and removed again
    DryRunChange c;
    c.path = t.shown;
    c.existed = b.present;
    if (!a.present) {
      // Renamed away: the row of its new name tells.
      bool renamed = false;
      // The old name is left out only while the new one is still present. If that was deleted as
      // well, the old name is reported as deleted.
      for (const Touch& other : touches_) {
        if (other.from == t.path && ViewOf(other.path).present)
          renamed = true;
      }
      if (renamed) continue;
      c.kind = DryRunChange::kDeleted;
      changes.push_back(std::move(c));
      continue;
    }
    int64_t crlf = a.blob_crlf, lf = a.blob_lf;
    if (!a.blob && !a.real.empty() && a.real != t.path) {
      c.kind = DryRunChange::kRenamed;
      // After renames from a to b and from b to c, the touch of c has b as its source while the
      // content is a's, so a's key is given instead of the shown spelling.
      c.from = t.from == a.real ? t.from_shown : a.real;
      changes.push_back(std::move(c));
      continue;
    }
    // An append leaves the real part as it was and keeps the earlier blob, if there was one. A
    // real file of 100 bytes with a 20-byte blob added gives 120 - 100 = 20 bytes.
    if (b.present && a.real == b.real && a.real_size == b.real_size &&
        (!b.blob || b.blob == a.blob)) {
      c.kind = DryRunChange::kAppended;
      c.bytes = a.size - b.size;
      if (b.blob) {
        crlf -= b.blob_crlf;
        lf -= b.blob_lf;
      }
    } else {
      c.kind = b.present ? DryRunChange::kReplaced : DryRunChange::kCreated;
      c.bytes = a.size;
      if (!a.real.empty()) crlf = lf = -1;  // a real file's lines go uncounted
      if (!t.from.empty()) c.from = t.from_shown;
    }
    // CR LF pairs count as the lines when there are any, else the bare LFs: 5 pairs among 6 LFs
    // give 5, no pairs and 7 LFs give 7. The -1 for uncounted passes through unchanged.
    c.lines = crlf > 0 || lf <= 0 ? crlf : lf;
    changes.push_back(std::move(c));
  }
  return changes;
}

}  // namespace orikan
