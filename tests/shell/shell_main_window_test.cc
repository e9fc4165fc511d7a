#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "shell_main_window_test.moc"
