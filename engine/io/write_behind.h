// WriteBehind: the run's output on its way to its files. A TextFile hands
// over each full buffer instead of writing it. With threads, a Worker writes
// the buffers in the order they were handed, whatever their files, so every
// file receives exactly the bytes, in the order, that writing them at once
// would have given it; without threads each hand-over is written at once.
// What reads a file's bytes (a close, a flush) first waits until that
// file's buffers are written.
//
// A failed write is the run's, and it stops the run at a place set by the
// data, never by timing: the hand-over kSlots after the failing one (by
// then that write has been made, whatever the timing: its slot is needed
// again), or an earlier flush or close of any file, or the wait for
// everything at the end of a pass, whichever comes first, throws the
// failure. Nothing more is written to the failed file; the others get
// everything handed over, the stop's flushes included. So the same run on
// the same failing disk leaves the same files and console, with threads or
// without, on any number of CPUs.
//
// Memory stays flat: with threads, a ring of a few buffers made at the
// start, a hand-over waiting while all are taken; without, none.
//
// Thread contract: every public call comes from the run's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/text_file.h"
#include "engine/io/wake_counter.h"
#include "engine/io/worker.h"
#include "platform/env.h"

namespace orikan {

class WriteBehind {
 public:
  // On a Worker when `env` allows threads and one can be had, otherwise
  // writing each hand-over at once.
  static std::unique_ptr<WriteBehind> Start(const Env& env);
  // Writes what is still handed over, then ends the Worker. Never throws.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hand bytes[0, size) over to be written to `file` (opened under
  // `path`); `bytes` may get a free buffer of the same size in exchange.
  // Returns the hand-over's ticket. Throws the first failed write of the
  // hand-overs kSlots and more before this one. REQUIRES: `file` stays
  // open until the ticket is written; bytes.size() is the buffer size
  // every TextFile uses.
  uint64_t Hand(File* file, std::string_view path, std::vector<char>& bytes,
                size_t size);
  // The same without the failure check, for a stop's flushes.
  uint64_t HandQuietly(File* file, std::string_view path,
                       std::vector<char>& bytes, size_t size);
  // Wait until `ticket` is written; throws the first failed write of the
  // hand-overs up to it.
  void WaitFor(uint64_t ticket);
  void WaitForQuietly(uint64_t ticket);
  // Wait until everything handed over so far is written; throws the first
  // failed write (the first in hand-over order), if one failed.
  void WaitForAll();
  void WaitForAllQuietly() { WaitForQuietly(tickets_); }
  // `file` is about to be closed, its last hand-over written: a file that
  // gets its address later is written as any other.
  void Forget(const File* file);

  bool threaded() const { return !slots_.empty(); }
  static constexpr size_t kBufferBytes = TextFile::kBufferBytes;

 private:
  static constexpr uint32_t kSlots = 64;
  struct Slot {
    std::vector<char> bytes;
    size_t size = 0;
    File* file = nullptr;
    uint64_t ticket = 0;
    std::string path;
  };
  struct Failed {
    const File* file;
    uint64_t ticket;  // the hand-over whose write failed
    IoFailure failure;
  };

  WriteBehind() = default;
  // Write one hand-over unless its file failed before; a failure is kept.
  void WriteOne(File* file, std::string_view path, const char* bytes,
                size_t size, uint64_t ticket);
  // Throws the first failed write of the hand-overs up to `upto`.
  void CheckFailed(uint64_t upto);
  uint64_t HandOver(File* file, std::string_view path,
                    std::vector<char>& bytes, size_t size, bool check);
  void Work(std::stop_token stop);
  // Whether the Worker has work it should not put off: half the ring
  // handed over, or a wait for what is handed, or the end.
  bool Urgent(uint32_t handed, uint32_t written, bool ending) const;
  void Wake();

  // Empty without threads.
  std::vector<Slot> slots_;
  // Hand-overs and writes, counted from the start (they differ by at most
  // kSlots; unsigned wrap-around keeps the difference). A ticket is the
  // count of hand-overs made with it, widened so that it never wraps.
  std::atomic<uint32_t> handed_{0};
  WakeCounter written_;
  std::atomic<uint32_t> wanted_{0};  // written_ a waiting caller needs
  WakeCounter wake_;                 // bumped to wake the Worker
  // The failed writes in hand-over order; appended to by the writing side,
  // read by both, always under the lock (a lock per 64 KiB written).
  std::mutex failed_mutex_;
  std::vector<Failed> failed_;
  uint64_t tickets_ = 0;  // the caller's side: hand-overs made

  Worker worker_;  // last: stopped before the rest goes
};

}  // namespace orikan
