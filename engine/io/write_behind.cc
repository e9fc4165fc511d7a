#include "engine/io/write_behind.h"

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

// The Worker sleeps until half the ring is handed over, a caller waits for
// what is handed, or the end: a wake-up per half a ring, however fast the
// run makes its output. Every counter is read and written in one order
// (seq_cst): a side that saw an old count of the other only wakes it once
// too often, never once too few.

std::unique_ptr<WriteBehind> WriteBehind::Start(const Env& env) {
  std::unique_ptr<WriteBehind> behind(new WriteBehind());
  if (!env.WorksAhead()) return behind;
  behind->slots_.resize(kSlots);
  for (Slot& slot : behind->slots_) slot.bytes.resize(kBufferBytes);
  WriteBehind* b = behind.get();
  if (!b->worker_.Start(env, [b](std::stop_token stop) {
        b->Work(stop);
        return true;
      })) {
    behind->slots_.clear();  // every hand-over is written at once
    behind->slots_.shrink_to_fit();
  }
  return behind;
}

WriteBehind::~WriteBehind() {
  WaitForAllQuietly();
  worker_.Stop();
}

void WriteBehind::Wake() {
  wake_.fetch_add(1);
  wake_.notify();
}

bool WriteBehind::Urgent(uint32_t handed, uint32_t written,
                         bool ending) const {
  return handed - written >= kSlots / 2 || !Reached(written, wanted_.load()) ||
         ending;
}

void WriteBehind::WriteOne(File* file, std::string_view path,
                           const char* bytes, size_t size, uint64_t ticket) {
  {
    // After its failed write nothing more reaches that file.
    std::lock_guard lock(failed_mutex_);
    for (const Failed& f : failed_) {
      if (f.file == file) return;
    }
  }
  errno = 0;
  if (file->Write(bytes, size)) return;
  Failed failed{file, ticket, MakeIoFailure(kIoWriteError, kPlaceWrite, path)};
  std::lock_guard lock(failed_mutex_);
  failed_.push_back(std::move(failed));
}

void WriteBehind::Work(std::stop_token stop) {
  std::stop_callback wake_at_stop(stop, [this] { Wake(); });
  uint32_t written = 0;
  for (;;) {
    const uint32_t seen = wake_.load();
    const uint32_t handed = handed_.load();
    const bool ending = stop.stop_requested();
    if (handed == written) {
      if (ending) return;
      wake_.wait(seen);
      continue;
    }
    if (!Urgent(handed, written, ending)) {
      wake_.wait(seen);
      continue;
    }
    while (written != handed) {
      Slot& slot = slots_[written % kSlots];
      WriteOne(slot.file, slot.path, slot.bytes.data(), slot.size, slot.ticket);
      ++written;
      written_.store(written);
      if (Reached(written, wanted_.load())) written_.notify();
    }
  }
}

void WriteBehind::CheckFailed(uint64_t upto) {
  std::lock_guard lock(failed_mutex_);
  // In hand-over order: the first is the earliest.
  if (!failed_.empty() && failed_.front().ticket <= upto)
    throw failed_.front().failure;
}

uint64_t WriteBehind::Hand(File* file, std::string_view path,
                           std::vector<char>& bytes, size_t size) {
  return HandOver(file, path, bytes, size, true);
}

uint64_t WriteBehind::HandQuietly(File* file, std::string_view path,
                                  std::vector<char>& bytes, size_t size) {
  return HandOver(file, path, bytes, size, false);
}

uint64_t WriteBehind::HandOver(File* file, std::string_view path,
                               std::vector<char>& bytes, size_t size,
                               bool check) {
  const uint64_t ticket = tickets_ + 1;  // taken once it is handed over
  if (ticket > kSlots) {
    // The hand-over kSlots before this one frees the slot this one takes:
    // it is written now in any case, so its failure, if any, is known
    // whatever the timing.
    const uint64_t settled = ticket - kSlots;
    // When this one has to wait, it waits until half the ring is free, so
    // that a writer slower than the run is woken once per half a ring,
    // not once per buffer. Which failures count here stays the same.
    if (threaded() && !Reached(written_.load(), static_cast<uint32_t>(settled)))
      WaitForQuietly(ticket - kSlots / 2);
    if (check) CheckFailed(settled);
  }
  tickets_ = ticket;
  if (!threaded()) {
    WriteOne(file, path, bytes.data(), size, ticket);
    return ticket;
  }
  const uint32_t handed = handed_.load();
  Slot& slot = slots_[handed % kSlots];
  std::swap(slot.bytes, bytes);
  slot.size = size;
  slot.file = file;
  slot.ticket = ticket;
  slot.path.assign(path);
  handed_.store(handed + 1);
  if (handed + 1 - written_.load() >= kSlots / 2) Wake();
  return ticket;
}

void WriteBehind::WaitFor(uint64_t ticket) {
  WaitForQuietly(ticket);
  CheckFailed(ticket);
}

void WriteBehind::WaitForAll() { WaitFor(tickets_); }

void WriteBehind::WaitForQuietly(uint64_t ticket) {
  if (!threaded() || ticket == 0) return;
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

void WriteBehind::Forget(const File* file) {
  // Called once the file's last hand-over is written: nothing of it is on
  // its way any more.
  std::lock_guard lock(failed_mutex_);
  for (Failed& f : failed_) {
    if (f.file == file) f.file = nullptr;  // kept for WaitForAll
  }
}

}  // namespace orikan
