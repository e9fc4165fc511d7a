// Helpers of the desktop tests: answering modal dialogs from a timer, a
// temporary home for the program's files, and hooks that record the end of
// the program instead of quitting.
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "shell/main_window.h"

namespace orikan::shell::testing {

// Run `act` on the next modal dialog that is not `outer`, as soon as it is
// shown. The timer keeps looking until one appears.
inline void WhenModal(std::function<void(QWidget*)> act,
                      QWidget* outer = nullptr) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act, outer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == outer || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

// Run `act` every `interval_ms` (0: on every round of event handling) until
// it returns true.
inline void Repeat(std::function<bool()> act, int interval_ms = 5) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(interval_ms);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (!act()) return;
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
}

// A temporary folder with the program's files in it.
struct TempHome {
  QTemporaryDir dir;
  std::string Path(const QString& name) const {
    return QFile::encodeName(dir.filePath(name)).toStdString();
  }
  ShellPaths Paths() const {
    return {Path("config/orikan/orikan.ini"), Path("help/orikan.hlp"),
            Path("config/orikan/orikan.SFM")};
  }
};

// Hooks that note the end of the program and the error reports.
struct Recorder {
  int ends = 0;
  int exit_code = -1;
  QStringList reports;
  ShellHooks Hooks() {
    return {[this](int code) {
              ++ends;
              exit_code = code;
            },
            [this](const QString& report) { reports << report; }};
  }
};

inline QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const std::string& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace orikan::shell::testing
