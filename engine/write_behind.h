// WriteBehind: the run's output written on a thread of its own. A TextFile
// hands over each full buffer instead of writing it; the thread writes the
// buffers in the order they were handed, whatever their files, so every
// file receives exactly the bytes, in the order, that writing them at once
// would have given it. What reads a file's bytes (a close, a flush) first
// waits until that file's buffers are written.
//
// A failed write is the run's: the thread writes nothing more to that file,
// and the next hand-over or wait throws its IoFailure (the failing file's
// name and errno). Every file so ends with a part of what it would have
// got, cut where it was when its write failed, and the other files still
// get what the stop flushes, as when every write is made at once.
//
// Memory stays flat: a ring of a few buffers, a hand-over waiting while all
// are taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/text_file.h"
#include "platform/env.h"

namespace orikan {

class WriteBehind {
 public:
  // Starts the thread.
  WriteBehind();
  // Writes what is still handed over, then ends the thread. Never throws.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hand bytes[0, size) over to be written to `file` (opened under
  // `path`); `bytes` gets a free buffer of the same size in exchange.
  // Returns the hand-over's ticket for WaitFor. Throws the failure of an
  // earlier write, if one failed. REQUIRES: `file` stays open until the
  // ticket is written; bytes.size() is the buffer size every TextFile uses.
  uint64_t Hand(File* file, std::string_view path, std::vector<char>& bytes,
                size_t size);
  // The same without the failure check, for the flushes of a stop.
  uint64_t HandQuietly(File* file, std::string_view path,
                       std::vector<char>& bytes, size_t size);
  // Wait until everything handed over up to `ticket` is written; throws the
  // failure of a write, if one failed.
  void WaitFor(uint64_t ticket);
  // Wait until everything handed over so far is written: WaitFor the last
  // ticket, and the same without throwing.
  void WaitForAll() { WaitFor(tickets_); }
  void WaitForAllQuietly();
  void WaitForQuietly(uint64_t ticket);
  // Throws the failure of a write, if one failed.
  void CheckFailure() const;

  static constexpr size_t kBufferBytes = TextFile::kBufferBytes;

 private:
  static constexpr uint32_t kSlots = 64;
  struct Slot {
    std::vector<char> bytes;
    size_t size = 0;
    File* file = nullptr;
    std::string path;
  };

  void Work();
  // Whether the thread has work it should not put off: half the ring
  // handed over, or a wait for what is handed, or the end.
  bool Urgent(uint32_t handed, uint32_t written) const;
  void Wake();

  std::array<Slot, kSlots> slots_;
  // Hand-overs and writes, counted from the start (they differ by at most
  // kSlots; unsigned wrap-around keeps the difference). A ticket is the
  // count of hand-overs made with it, widened so that it never wraps.
  std::atomic<uint32_t> handed_{0};
  std::atomic<uint32_t> written_{0};
  std::atomic<uint32_t> wanted_{0};  // written_ a waiting caller needs
  std::atomic<uint32_t> wake_{0};    // bumped to wake the thread
  std::atomic<bool> ending_{false};
  std::atomic<bool> failed_{false};
  IoFailure failure_{};  // the first failure, set by the thread before failed_
  // The thread's own: the files whose write failed, written to no more. (A
  // run stops at its first failure, so the list stays short.)
  std::vector<const File*> failed_files_;
  uint64_t tickets_ = 0;  // the caller's side: hand-overs made

  std::jthread thread_;  // last: starts once everything above is set
};

}  // namespace orikan
