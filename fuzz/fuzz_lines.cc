// Fuzz entry point: the line reader's line model and cleaning, and every
// per-line prompt and title test, on arbitrary bytes read as a session log.
// Fast (no run, no console), so it explores the byte tests deeply.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/edition/edition_reader.h"
#include "engine/edition/edition_prompts.h"
#include "engine/io/text_file.h"
#include "engine/edition/titles.h"
#include "platform/env.h"

namespace {

// A read-only File over the input bytes.
class BytesFile : public orikan::File {
 public:
  // The view is not a copy, so the input must outlive this object and the files that BytesEnv
  // opens; the fuzzer's buffer lasts for the whole call.
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  long Read(char* buf, size_t n) override {
    // Short reads of varying size exercise the buffer refills.
    size_t chunk = 1 + (pos_ * 7919 + bytes_.size()) % 300;
    // chunk lies between 1 and 300. For a 10-byte input the first call gets 1 + 10 % 300 = 11,
    // which the next line cuts to the 10 bytes left.
    if (n > chunk) n = chunk;
    // At the end nothing is left, so n becomes 0 and Read returns 0 as the end of the file.
    // Because chunk is at least 1, a request for one or more bytes returns 0 only there.
    if (n > bytes_.size() - pos_) n = bytes_.size() - pos_;
    for (size_t i = 0; i < n; ++i) buf[i] = bytes_[pos_ + i];
    pos_ += n;
    return static_cast<long>(n);
  }
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// An Env whose only file is the input.
class BytesEnv : public orikan::Env {
 public:
  explicit BytesEnv(std::string_view bytes) : bytes_(bytes) {}
  std::unique_ptr<orikan::File> Open(std::string_view, orikan::OpenMode mode,
                                     int* error) override {
    // Any mode but reading is refused, so the input cannot change. The error is stored without a
    // null test: callers must pass a place for it.
    if (mode != orikan::OpenMode::kRead) {
      *error = orikan::kIoAccessDenied;
      return nullptr;
    }
    // Each open gets its own BytesFile and so starts again at byte 0.
    return std::make_unique<BytesFile>(bytes_);
  }
  bool FileExists(std::string_view, int*) override { return true; }
  bool CanReadFile(std::string_view, int*) override { return true; }
  bool CanWriteFile(std::string_view) override { return false; }
  bool ListDirectory(std::string_view, std::vector<std::string>*,
                     int* error) override {
    *error = orikan::kIoPathNotFound;
    return false;
  }
  bool EntryExists(std::string_view) override { return true; }
  int64_t FileSize(std::string_view) override {
    return static_cast<int64_t>(bytes_.size());
  }
  bool Delete(std::string_view, int*) override { return false; }
  bool Rename(std::string_view, std::string_view, int*) override {
    return false;
  }
  bool ModTime(std::string_view, orikan::FileTime*) override { return false; }
  bool Stamp(std::string_view, int64_t*, int64_t*) override { return false; }
  int64_t FreeSpace(std::string_view) override { return -1; }
  bool SameFile(std::string_view, std::string_view) override { return false; }
  bool CanRename(std::string_view, std::string_view) override { return false; }
  bool CopyModTime(std::string_view, std::string_view) override {
    return false;
  }
  bool Sync(std::string_view, int*) override { return true; }
  orikan::LockResult LockDirectory(
      std::string_view, std::unique_ptr<orikan::DirLock>*) override {
    return orikan::LockResult::kUnavailable;
  }
  orikan::LockResult LockFile(std::string_view,
                              std::unique_ptr<orikan::DirLock>*) override {
    return orikan::LockResult::kUnavailable;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BytesEnv env(bytes);
  orikan::TextFile file;
  // BytesEnv grants every open for reading, so a failure here can only come from TextFile itself.
  if (!file.Open(env, "input", orikan::OpenMode::kRead)) std::abort();
  orikan::ShortText line;
  size_t lines = 0;
  int hits = 0;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    // Each line but the last must use up at least one byte, so 2 bytes give at most 3 lines. Going
    // past the limit means that the reader no longer advances, and the abort ends what could be an
    // endless loop.
    if (++lines > size + 1) {
      std::fputs("more lines than bytes\n", stderr);
      std::abort();
    }
    orikan::CleanLine(line);
    orikan::RemoveRejectNotice(line);
    // Taken after both edits, so that the length check and the tests below see the edited text.
    const std::string_view l = line.view();
    if (l.size() > orikan::ShortText::kMax) std::abort();
    for (char letter : {'H', 'M', 'S', 'F', 'J'})
      hits += orikan::IsCommandAnswer(l, letter);
    hits += orikan::IsQuotedLine(l) + orikan::IsMoveNotice(l) +
            orikan::IsJumpCommand(l) + orikan::IsMailScreen(l) +
            orikan::IsSessionEnd(l) + orikan::IsLogoutLine(l) +
            orikan::IsServiceTitle(l) + orikan::IsCodedTitle(l) +
            orikan::IsBoxedTitle(l) + orikan::IsSigGuideTitle(l) +
            orikan::IsArticleListRow(l) + orikan::IsShortOltTitle(l);
  }
  // The comparison makes the return value depend on every test's result. It gives 0 for a sum that
  // is not negative, the value libFuzzer expects for an input it may keep.
  return hits < 0;
}
