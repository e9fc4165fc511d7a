// QtConsole: the run's Console on the desktop. The screen model lives here;
// the ConsoleWindow shows it. Polls let Qt handle its events at most every
// few milliseconds and repaint at a bounded rate; the wait for a key blocks
// in Qt's event loop until a key is queued.
#pragma once

#include <cstdint>
#include <memory>

#include <QPointer>

#include "platform/model_console.h"
#include "shell/console_window.h"

namespace orikan::shell {

class QtConsole : public ModelConsole {
 public:
  QtConsole();
  ~QtConsole() override;

  // Title the window (decoded from Shift-JIS) and show it, over the owner
  // when there is one, wholly on screen.
  void Open(std::string_view title) override;
  // The window the console opens over (the main window).
  void PlaceOver(const QWidget* owner) { owner_ = owner; }
  void Flush() override;
  void Close() override;

  ConsoleWindow& window() { return *window_; }
  // SIGTERM or SIGHUP arrived (StopSignals): the run stops as for Ctrl-C
  // and no wait for a key blocks.
  bool StopRequested() const override;

 protected:
  void Pump() override;
  bool WaitForInput() override;

 private:
  void RepaintIfChanged(bool now);

  std::unique_ptr<ConsoleWindow> window_;
  QPointer<const QWidget> owner_;
  uint64_t painted_version_ = ~uint64_t{0};
  int64_t painted_at_ns_ = 0;
  int bells_rung_ = 0;
  bool stop_key_queued_ = false;
};

}  // namespace orikan::shell
