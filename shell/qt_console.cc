/*
 * Keeps a desktop window in step with the screen model: polls and key waits run Qt's events, and a
 * repaint happens only when the model's version differs from the one last painted.
 */
#include "shell/qt_console.h"

#include <QApplication>

#include "shell/sjis_codec.h"
#include "shell/stop_signals.h"
#include "shell/template_dialog.h"

namespace orikan::shell {

namespace {
// At most about 30 repaints a second during a run.
constexpr int64_t kRepaintIntervalNs = 33'000'000;
}  // namespace

QtConsole::QtConsole() : window_(std::make_unique<ConsoleWindow>(*this)) {}

QtConsole::~QtConsole() = default;

void QtConsole::Open(std::string_view title) {
  ModelConsole::Open(title);
  window_->setWindowTitle(FromSjis(title));
  if (!window_->isVisible()) {
    // Placed while still hidden, so MoveOver works from the owner's frame margins.
    if (owner_) MoveOver(window_.get(), owner_);
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
}

void QtConsole::RepaintIfChanged(bool now) {
  int bells = screen().bells();
  if (bells != bells_rung_) {
    bells_rung_ = bells;
    QApplication::beep();  // one bell per round, however many were written
  }
  if (screen().version() == painted_version_) return;
  int64_t t = NowNs();
  // Leaving painted_version_ as it was keeps the change pending: one found 10 ms after a paint
  // waits for a later call.
  if (!now && t - painted_at_ns_ < kRepaintIntervalNs) return;
  painted_version_ = screen().version();
  painted_at_ns_ = t;
  window_->repaint();
}

void QtConsole::Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // However many polls see the stop request, one Ctrl-C is queued.
  if (StopRequested() && !stop_key_queued_) {
    stop_key_queued_ = true;
    PushKey(kKeyCtrlC);
  }
  RepaintIfChanged(false);
}

bool QtConsole::StopRequested() const { return StopSignals::Received() != 0; }

bool QtConsole::WaitForInput() {
  // Ignores the interval, as the wait below could block with a held-back change unpainted.
  RepaintIfChanged(true);
  if (StopRequested()) return false;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !StopRequested();
}

void QtConsole::Flush() { RepaintIfChanged(true); }

void QtConsole::Close() {
  window_->AllowClose();
  window_->close();
}

}  // namespace orikan::shell
