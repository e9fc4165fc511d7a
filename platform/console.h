// Console: the run's one text window, an 80 x 25 Shift-JIS screen with a
// cursor and a key buffer. The engine prints only through this interface.
//
// Key codes: a key is queued as its character code; Esc is 27, Ctrl-C is 3,
// any other key its byte. 0 never names a key.
// Not thread-safe: used from the thread that runs the conversion. Front ends
// feed keys and repaint from that thread's polls (PollKey, WaitKey).
#pragma once

#include <string_view>

namespace orikan {

inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyCtrlC = 3;

class Console {
 public:
  virtual ~Console() = default;
  // Set the window's title and show it (an open console stays as it is).
  virtual void Open(std::string_view title) = 0;
  // Write Shift-JIS bytes at the cursor (CR, BS and BEL act; LF and other
  // control bytes show nothing).
  virtual void Write(std::string_view sjis) = 0;
  virtual int Column() const = 0;
  virtual int Row() const = 0;
  // Move the cursor; each value is clamped to the screen.
  virtual void SetCursor(int column, int row) = 0;
  // Take the oldest waiting key out of the buffer; 0 when none. May let the
  // window handle its messages first.
  virtual int PollKey() = 0;
  // Wait until a key is waiting; the key stays in the buffer.
  virtual void WaitKey() = 0;
  // Whether the program was asked from outside (SIGTERM, SIGHUP) to stop:
  // the run then stops at its next line, as for Ctrl-C. Cheap to call.
  virtual bool StopRequested() const { return false; }
  // Whether the engine may hold a running count back until the console is
  // next called (before a PollKey only while PollMayShow says so): true
  // only for a console whose screen nothing else reads while the engine
  // runs. Otherwise every count is written at once. The same answer every
  // time.
  virtual bool CountsMayWait() const { return false; }
  // Whether the next PollKey may show the screen (a front end repainting
  // from its polls). Cheap to call.
  virtual bool PollMayShow() const { return true; }
  // Whether no PollKey ever shows the screen (PollMayShow always false).
  // The same answer every time.
  virtual bool PollNeverShows() const { return false; }
  // Right after a PollKey that returned 0: how many of the next PollKey
  // calls are sure to return 0 and do nothing else (no key can arrive, the
  // screen is not shown), as long as WaitKey is not called in between. The
  // console counts them as made: the caller makes none of those polls and
  // goes on with the next one. 0 when the console cannot tell.
  virtual int TakeQuietPolls() { return 0; }
  // Show everything written so far (called before waits and at the end).
  virtual void Flush() {}
  // Close the window (the program is about to end).
  virtual void Close() {}
};

}  // namespace orikan
