// MemoryFile: a File held in memory, read in pieces of at most `chunk`
// bytes, so that tests can place buffer boundaries anywhere; a read that
// would reach byte `fail_at` fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace orikan::testing {

class MemoryFile : public File {
 public:
  MemoryFile(std::string bytes, size_t chunk, size_t fail_at = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at) {}
  long Read(char* buf, size_t n) override {
    n = std::min({n, chunk_, bytes_.size() - pos_});
    if (n > 0 && pos_ + n > fail_at_) return -1;
    std::copy_n(bytes_.data() + pos_, n, buf);
    pos_ += n;
    return static_cast<long>(n);
  }
  // Read at an offset as Read reads: in pieces of at most `chunk` bytes,
  // failing where a read would reach byte `fail_at`.
  long ReadAt(int64_t offset, char* buf, size_t n) override {
    const auto at = static_cast<size_t>(offset);
    if (at >= bytes_.size()) return 0;
    n = std::min({n, chunk_, bytes_.size() - at});
    if (n > 0 && at + n > fail_at_) return -1;
    std::copy_n(bytes_.data() + at, n, buf);
    return static_cast<long>(n);
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t fail_at_;
  size_t pos_ = 0;
};

}  // namespace orikan::testing
