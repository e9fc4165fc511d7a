#include "engine/write_behind.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace orikan {

namespace {

// Whether count `a` has reached count `b`: the two are never far apart, so
// the difference tells, across a wrap-around as well.
bool Reached(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b) >= 0;
}

}  // namespace

// The thread sleeps until half the ring is handed over, a caller waits for
// what is handed, or the end: a wake-up per half a ring, however fast the
// run makes its output. Every counter is read and written in one order
// (seq_cst): a side that saw an old count of the other only wakes it once
// too often, never once too few.

WriteBehind::WriteBehind()
    : slots_([] {
        std::array<Slot, kSlots> slots;
        for (Slot& slot : slots) slot.bytes.resize(kBufferBytes);
        return slots;
      }()),
      thread_([this] { Work(); }) {}

WriteBehind::~WriteBehind() {
  ending_.store(true);
  Wake();
}

void WriteBehind::Wake() {
  wake_.fetch_add(1);
  wake_.notify_one();
}

bool WriteBehind::Urgent(uint32_t handed, uint32_t written) const {
  return handed - written >= kSlots / 2 || !Reached(written, wanted_.load()) ||
         ending_.load();
}

void WriteBehind::Work() {
  uint32_t written = 0;
  for (;;) {
    const uint32_t seen = wake_.load();
    const uint32_t handed = handed_.load();
    if (handed == written) {
      if (ending_.load()) return;
      wake_.wait(seen);
      continue;
    }
    if (!Urgent(handed, written)) {
      wake_.wait(seen);
      continue;
    }
    while (written != handed) {
      Slot& slot = slots_[written % kSlots];
      // After its failed write nothing more reaches that file.
      if (std::find(failed_files_.begin(), failed_files_.end(), slot.file) ==
          failed_files_.end()) {
        errno = 0;
        if (!slot.file->Write(slot.bytes.data(), slot.size)) {
          failed_files_.push_back(slot.file);
          if (!failed_.load()) {
            failure_ = MakeIoFailure(kIoWriteError, kPlaceWrite, slot.path);
            failed_.store(true);
          }
        }
      }
      ++written;
      written_.store(written);
      if (Reached(written, wanted_.load())) written_.notify_all();
    }
  }
}

void WriteBehind::CheckFailure() const {
  if (failed_.load()) throw failure_;
}

uint64_t WriteBehind::Hand(File* file, std::string_view path,
                           std::vector<char>& bytes, size_t size) {
  CheckFailure();
  return HandQuietly(file, path, bytes, size);
}

uint64_t WriteBehind::HandQuietly(File* file, std::string_view path,
                                  std::vector<char>& bytes, size_t size) {
  const uint32_t handed = handed_.load();
  // A slot is free once the hand-over kSlots before it is written.
  if (!Reached(written_.load(), handed - kSlots + 1)) {
    WaitForQuietly(tickets_ - kSlots + 1);
  }
  Slot& slot = slots_[handed % kSlots];
  std::swap(slot.bytes, bytes);
  slot.size = size;
  slot.file = file;
  slot.path.assign(path);
  handed_.store(handed + 1);
  if (handed + 1 - written_.load() >= kSlots / 2) Wake();
  return ++tickets_;
}

void WriteBehind::WaitFor(uint64_t ticket) {
  WaitForQuietly(ticket);
  CheckFailure();
}

void WriteBehind::WaitForQuietly(uint64_t ticket) {
  const auto target = static_cast<uint32_t>(ticket);
  uint32_t written = written_.load();
  if (!Reached(written, target)) {
    wanted_.store(target);
    Wake();
    written = written_.load();
    while (!Reached(written, target)) {
      written_.wait(written);
      written = written_.load();
    }
  }
}

void WriteBehind::WaitForAllQuietly() { WaitForQuietly(tickets_); }

}  // namespace orikan
