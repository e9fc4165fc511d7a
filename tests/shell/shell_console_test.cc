// The ProgressConsole window: key codes, the cell grid in IPAGothic (a
// full-width character is exactly two cells), the wait for a key that
// leaves the key queued, and closing the window as Esc.
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include "shell/console_window.h"
#include "shell/qt_console.h"
#include "shell/sjis_codec.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

// Whether any pixel of `rect` in `image` differs from white.
bool HasInk(const QImage& image, const QRect& rect) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

class ConsoleTest : public QObject {
  Q_OBJECT

 private slots:
  void KeyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("Esc") << int{Qt::Key_Escape} << 0 << "\x1b" << 27;
    QTest::newRow("Ctrl-C")
        << int{Qt::Key_C} << int{Qt::ControlModifier} << "\x03" << 3;
    QTest::newRow("Ctrl-C without text")
        << int{Qt::Key_C} << int{Qt::ControlModifier} << "" << 3;
    QTest::newRow("x") << int{Qt::Key_X} << 0 << "x" << int{'x'};
    QTest::newRow("X") << int{Qt::Key_X} << int{Qt::ShiftModifier} << "X"
                       << int{'X'};
    QTest::newRow("space") << int{Qt::Key_Space} << 0 << " " << 32;
    QTest::newRow("Enter") << int{Qt::Key_Return} << 0 << "\r" << 13;
    QTest::newRow("kana") << 0 << 0 << QString(QChar(0xFF71)) << 0xB1;
    QTest::newRow("kanji lead byte") << 0 << 0 << "あ" << 0x82;
    QTest::newRow("Shift alone")
        << int{Qt::Key_Shift} << int{Qt::ShiftModifier} << "" << 0;
  }

  void KeyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(ConsoleKeyCode(key, Qt::KeyboardModifiers(modifiers), text), code);
  }

  void GridIsIpaGothicInEvenCells() {
    QtConsole console;
    ConsoleWindow& w = console.window();
    QFontInfo info(w.ScreenFont());
    QCOMPARE(info.family(), QString("IPAGothic"));
    QCOMPARE(info.pixelSize() % 2, 0);
    QFontMetrics metrics(w.ScreenFont());
    QCOMPARE(metrics.horizontalAdvance(QString("あ")),
             2 * w.CellSize().width());
    QCOMPARE(metrics.horizontalAdvance(QString("漢")),
             2 * w.CellSize().width());
    QCOMPARE(metrics.horizontalAdvance(QString("ｱ")), w.CellSize().width());
    QCOMPARE(w.CellOrigin(80, 25) - w.CellOrigin(0, 0),
             QPoint(80 * w.CellSize().width(), 25 * w.CellSize().height()));
  }

  // Three full-width characters after "A" fill cells 0 to 6 and no more;
  // the next row's "B" starts in cell 0 of that row.
  void PaintsCellByCell() {
    QtConsole console;
    console.Write("A" + *ToSjis("あいう") + "\r\nB");
    ConsoleWindow& w = console.window();
    QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QSize cell = w.CellSize();
    auto cells = [&](int col, int row, int count) {
      return QRect(w.CellOrigin(col, row),
                   QSize(cell.width() * count, cell.height() - 3));
    };
    QVERIFY(HasInk(image, cells(0, 0, 1)));
    QVERIFY(HasInk(image, cells(1, 0, 2)));
    QVERIFY(HasInk(image, cells(3, 0, 2)));
    QVERIFY(HasInk(image, cells(5, 0, 2)));
    QVERIFY(!HasInk(image, cells(7, 0, 73)));
    QVERIFY(HasInk(image, cells(0, 1, 1)));
    QVERIFY(!HasInk(image, cells(1, 1, 79)));
  }

  // The title is decoded; the wait ends when a key is pressed in the window
  // and the key stays queued for the next poll.
  void WaitKeyBlocksUntilAKeyAndKeepsIt() {
    QtConsole console;
    console.Open(*ToSjis("ORIKAN edit screen"));
    QCOMPARE(console.window().windowTitle(), QString("ORIKAN edit screen"));
    QVERIFY(console.window().isVisible());
    int rounds = 0;
    testing::Repeat([&] {
      if (++rounds < 3) return false;  // a few idle rounds first
      QTest::keyClick(&console.window(), Qt::Key_Y);
      return true;
    });
    console.WaitKey();
    QVERIFY(rounds >= 3);
    QVERIFY(console.HasKey());
    QCOMPARE(console.PollKey(), int{'y'});
    QCOMPARE(console.PollKey(), 0);
  }

  // Keys reach the queue through a poll, which lets the window handle its
  // events (within a generous bound).
  void PollKeyHandlesPendingEvents() {
    QtConsole console;
    console.Open("t");
    QCoreApplication::postEvent(&console.window(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                              Qt::NoModifier, "\x1b"));
    int key = 0;
    QElapsedTimer bound;
    bound.start();
    while (key == 0 && bound.elapsed() < 5000) key = console.PollKey();
    QCOMPARE(key, int{kKeyEsc});
  }

  // Closing the window during a run is Esc and the window stays; once the
  // run closes the console, it goes.
  void CloseIsEscUntilTheEnd() {
    QtConsole console;
    console.Open("t");
    QVERIFY(!console.window().close());
    QVERIFY(console.window().isVisible());
    QVERIFY(console.HasKey());
    QCOMPARE(console.PollKey(), int{kKeyEsc});
    console.Close();
    QVERIFY(!console.window().isVisible());
  }
};

}  // namespace
}  // namespace orikan::shell

QTEST_MAIN(orikan::shell::ConsoleTest)
#include "shell_console_test.moc"
