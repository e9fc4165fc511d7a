/*
 * Carries a signal from its handler into the Qt event loop through a pipe. The handler records the
 * number and writes one byte; the notifier drains the pipe and emits Arrived from ordinary code,
 * where Qt calls are allowed.
 */
#include "shell/stop_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orikan::shell {

namespace {

volatile sig_atomic_t g_signal = 0;   // the first stop signal
volatile sig_atomic_t g_wake_fd = -1; // write end of the self-pipe
int g_read_fd = -1;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP};

void OnStopSignal(int sig) {
  // A repeat restores the default action and raises it again; the signal is blocked inside its own
  // handler, so it strikes on return.
  if (g_signal != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  g_signal = sig;
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const ssize_t n = ::write(fd, "s", 1);
    (void)n;
  }
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  int fds[2];
  // Non-blocking, so the drain loop ends once the pipe is empty and the handler cannot hang on a
  // full one.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_read_fd = fds[0];
    g_wake_fd = fds[1];
    notifier_ = new QSocketNotifier(g_read_fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      char buf[16];
      while (::read(g_read_fd, buf, sizeof buf) > 0) {
      }
      emit Arrived(g_signal);
    });
  }
  g_signal = 0;
  for (int sig : kStopSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (int sig : kStopSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == OnStopSignal)
      std::signal(sig, SIG_DFL);
  }
  // Withdraw the descriptor before closing it, so that a handler running later skips the write.
  const int write_fd = g_wake_fd;
  g_wake_fd = -1;
  if (write_fd >= 0) ::close(write_fd);
  delete notifier_;
  notifier_ = nullptr;
  if (g_read_fd >= 0) ::close(g_read_fd);
  g_read_fd = -1;
}

int StopSignals::Received() { return g_signal; }

}  // namespace orikan::shell
