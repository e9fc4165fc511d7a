// StopSignals: SIGTERM and SIGHUP ask the desktop program to stop. During a
// run the console sees them as Ctrl-C (files flushed and tidied, the log
// keeps its name); otherwise the program quits. A second one while stopping
// ends the program at once. The handlers keep the program's only static
// state; at most one instance may live at a time.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace orikan::shell {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // Install the handlers (a signal the program was started ignoring, as by
  // nohup, stays ignored).
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the program to stop; 0 when none did.
  static int Received();

 signals:
  // Emitted from the event loop once a signal has arrived.
  void Arrived(int signal);

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orikan::shell
