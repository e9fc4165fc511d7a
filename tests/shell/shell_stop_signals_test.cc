// SIGTERM on the desktop: the run's console sees Ctrl-C at its next poll and
// no wait for a key blocks any more. One signal per program: a second one
// would end it, as it should.
#include <QSignalSpy>
#include <QtTest>
#include <csignal>

#include "shell/qt_console.h"
#include "shell/stop_signals.h"

namespace orikan::shell {

class StopSignalsTest : public QObject {
  Q_OBJECT

 private slots:
  void TermStopsTheRunLikeCtrlC() {
    StopSignals signals_;
    QSignalSpy arrived(&signals_, &StopSignals::Arrived);
    QtConsole console;
    QCOMPARE(console.PollKey(), 0);
    QVERIFY(!console.StopRequested());

    std::raise(SIGTERM);
    QVERIFY(console.StopRequested());
    QCOMPARE(StopSignals::Received(), SIGTERM);
    int key = 0;
    QVERIFY(QTest::qWaitFor([&] { return (key = console.PollKey()) != 0; }, 2000));
    QCOMPARE(key, kKeyCtrlC);
    QCOMPARE(console.PollKey(), 0);  // one Ctrl-C, not one per poll
    QVERIFY(arrived.count() == 1 || arrived.wait(2000));
    QCOMPARE(arrived.takeFirst().at(0).toInt(), SIGTERM);
    console.WaitKey();  // returns at once: nothing will press a key
  }
};

}  // namespace orikan::shell

QTEST_MAIN(orikan::shell::StopSignalsTest)
#include "shell_stop_signals_test.moc"
