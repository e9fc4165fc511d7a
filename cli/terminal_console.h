// TerminalConsole: orikan-cli's ProgressConsole. On a terminal it shows the
// 80 x 25 screen model live below the shell's last line and reads keys; to a
// pipe or file it writes each finished console row once, as UTF-8 text.
//
// Keys: Esc is 27 and Ctrl-C 3 (Ctrl-C, SIGINT, SIGTERM and SIGHUP arrive
// as 3, in either mode); terminal escape sequences (arrow keys and the like)
// are dropped; other keys are their bytes. The terminal's mode is restored on every way
// out: Close, the destructor, exit, and the signals that end the program.
// Not thread-safe; at most one instance should be live at a time, since the
// signal handlers serve the newest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/model_console.h"

namespace orikan {

// The codeset of the user's locale (LC_ALL, LC_CTYPE, LANG) as iconv names
// it, read without touching the program's locale; "UTF-8" for the C locale.
std::string LocaleCodeset();

struct TerminalOptions {
  // Never wait for a key (--no-wait).
  bool no_wait = false;
  enum class Mode { kAuto, kTerminal, kPipe };
  // kAuto: terminal mode when the output is a terminal (isatty).
  Mode mode = Mode::kAuto;
  // Terminal size; 0 asks the output terminal (TIOCGWINSZ), and 25 rows
  // by 80 columns are assumed when that fails.
  int rows = 0;
  int columns = 0;
  // Shortest time between two repaints in terminal mode.
  int repaint_interval_ms = 50;
};

class TerminalConsole : public ModelConsole {
 public:
  // On standard output, with keys from standard input.
  explicit TerminalConsole(const TerminalOptions& options);
  // Writes to `out` (not owned; must outlive the console) and reads keys
  // from `in_fd` (-1: no input; WaitKey then returns at once).
  TerminalConsole(std::FILE* out, int in_fd, const TerminalOptions& options);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Terminal: repaint now. Pipe: write the current row's text so far (the
  // line is completed when the row is left or at Close).
  void Flush() override;
  // Show everything, end the last line, and give the terminal its mode
  // back. Output written afterwards is still shown.
  void Close() override;

  bool terminal_mode() const { return terminal_; }
  // A pipe is written rows only: a poll never shows the screen.
  bool PollMayShow() const override {
    return terminal_ && ModelConsole::PollMayShow();
  }
  bool PollNeverShows() const override { return !terminal_; }
  // SIGTERM or SIGHUP arrived: the run stops as for Ctrl-C, and no wait
  // for a key blocks any more.
  bool StopRequested() const override;
  // The signal that asked the program to stop, 0 when none did.
  int StopSignal() const;
  // Whether WaitKey waits (as TerminalOptions::no_wait), from now on.
  void set_no_wait(bool no_wait) { options_.no_wait = no_wait; }

 protected:
  void Pump() override;
  bool WaitForInput() override;

 private:
  class Decoder;

  void ReadInput();
  void TakeInterrupts();
  void EnterRawMode();
  void LeaveRawMode();
  void InstallSignals();
  void RemoveSignals();

  // Terminal mode.
  void Paint();
  void PaintIfChanged();
  void MoveToLine(int64_t line);
  void PaintLine(const std::string& row_bytes, int width);
  int ViewRows() const;
  int ViewColumns() const;
  void ParkCursor();

  // Pipe mode.
  void EmitRow(const std::string& row_bytes);
  void WriteOut(const std::string& text);

  std::FILE* out_;
  int in_fd_;
  TerminalOptions options_;
  bool terminal_ = false;
  bool keyboard_ = false;  // keys are read from a terminal in raw mode
  bool input_ended_ = false;
  std::unique_ptr<Decoder> decoder_;
  std::string text_;   // scratch for decoded rows
  std::string frame_;  // terminal output of one repaint

  // Raw mode and signals.
  bool raw_ = false;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  bool signals_installed_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;

  // Terminal mode: the lines we own at the bottom of the terminal form a
  // region of virtual lines [region_top_, region_top_ + shown_.size()),
  // where virtual line s + r is model row r after s scrolls and lines below
  // s are rows that scrolled off (kept in scrolled_ until painted).
  int64_t region_top_ = 0;
  std::vector<std::string> shown_;     // row bytes as painted, per region line
  int64_t cursor_line_ = 0;            // virtual line of the terminal cursor
  int used_rows_ = 0;                  // model rows that the region covers
  std::vector<std::string> scrolled_;  // rows that scrolled off, in order
  int64_t scrolled_base_ = 0;          // virtual line of scrolled_[0]
  uint64_t painted_version_ = 0;
  int pending_bells_ = 0;
  int64_t last_paint_ns_ = 0;

  // Pipe mode: what of the current row is already in the output.
  std::string row_written_;
  bool row_open_ = false;  // that output line is not yet ended
};

}  // namespace orikan
