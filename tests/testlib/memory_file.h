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
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t fail_at_;
  size_t pos_ = 0;
};

}  // namespace orikan::testing
