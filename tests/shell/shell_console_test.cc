#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "shell_console_test.moc"
