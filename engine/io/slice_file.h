// SliceFile: bytes [begin, end) of another file, read in order through its
// File::ReadAt, so that several threads can each read a part of one open
// file at once. The other file stays open and owned by its owner, which
// keeps it until every slice is gone.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/env.h"

namespace orikan {

class SliceFile : public File {
 public:
  // `end` -1: up to the file's end, wherever that is when it is read.
  SliceFile(File* base, int64_t begin, int64_t end)
      : base_(base), pos_(begin), end_(end) {}

  long Read(char* buf, size_t n) override {
    if (end_ >= 0) {
      if (pos_ >= end_) return 0;
      n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), end_ - pos_));
    }
    const long got = base_->ReadAt(pos_, buf, n);
    if (got > 0) pos_ += got;
    return got;
  }
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }  // the other file stays open

  // Every byte of a bounded slice was read: a file cut short while it was
  // read leaves this false.
  bool read_whole() const { return end_ >= 0 && pos_ == end_; }

 private:
  File* const base_;
  int64_t pos_;
  const int64_t end_;
};

}  // namespace orikan
