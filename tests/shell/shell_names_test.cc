// The desktop's command line and the rule that puts a run's relative names
// beside its session log.
#include <QTest>

#include "shell/command_line.h"
#include "shell/native_names.h"

namespace orikan::shell {
namespace {

// Runs the shell's BesideLog and ParseCommandLine over tables of inputs. Qt Test pairs each slot
// with the one of the same name ending in _data: that one declares columns and rows, then the
// plain slot runs once per row and fetches its values by column name. A column's name and type
// must therefore agree with the QFETCH that reads it, and each row must stream its values in
// column order. The rows share no state.
class NamesTest : public QObject {
  Q_OBJECT

 private slots:
  void BesideLog_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("expected");
    // "./" adds nothing to the folder: the result is "/d/", not "/d/./".
    QTest::newRow("default ./") << QByteArray("/d/café.log")
                                << QByteArray("./") << QByteArray("/d/");
    QTest::newRow("a lone dot") << QByteArray("/d/x.log") << QByteArray(".")
                                << QByteArray("/d/");
    QTest::newRow("empty output path: the log's folder")
        << QByteArray("/d/x.log") << QByteArray("") << QByteArray("/d/");
    QTest::newRow("relative folder") << QByteArray("/d/x.log")
                                     << QByteArray("out/")
                                     << QByteArray("/d/out/");
    // The join is plain text: "/d/e/" plus "../today.log" keeps its "..", which is left for the
    // file system to resolve.
    QTest::newRow("relative today's log")
        << QByteArray("/d/e/x.log") << QByteArray("../today.log")
        << QByteArray("/d/e/../today.log");
    QTest::newRow("absolute stays") << QByteArray("/d/x.log")
                                    << QByteArray("/o/") << QByteArray("/o/");
    // The folder of "/x.log" is "/" itself, so the result has one slash, not two.
    QTest::newRow("log in the root") << QByteArray("/x.log")
                                     << QByteArray("t.log")
                                     << QByteArray("/t.log");
    // With no slash in the log's name there is no folder to put in front, so even "./" comes back
    // as it was, unlike in the first row.
    QTest::newRow("log without a folder: unchanged")
        << QByteArray("van.log") << QByteArray("./") << QByteArray("./");
    QTest::newRow("relative log with a folder")
        << QByteArray("logs/van.log") << QByteArray("./")
        << QByteArray("logs/");
    // Bytes of the log's name never reach the path beyond its folder.
    QTest::newRow("log name with odd bytes")
        << QByteArray("/d/;rm -rf ~;.log") << QByteArray("./")
        << QByteArray("/d/");
  }
  void BesideLog() {
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, expected);
    // The shell:: prefix is needed: inside the class the slot of the same name hides the function.
    QCOMPARE(QByteArray::fromStdString(shell::BesideLog(
                 log.toStdString(), path.toStdString())),
             expected);
  }

  void ParseCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("file");
    // The braces turn the enumerator into an int, since Qt Test checks a streamed value's type
    // against its column.
    QTest::newRow("nothing") << QStringList() << int{CommandLine::kRun}
                             << QString();
    QTest::newRow("a file") << QStringList({"/d/van.log"})
                            << int{CommandLine::kRun} << "/d/van.log";
    QTest::newRow("--help") << QStringList({"--help"})
                            << int{CommandLine::kHelp} << QString();
    // A name read before the option stays in the result, though the action is now help.
    QTest::newRow("-h after a file") << QStringList({"a.log", "-h"})
                                     << int{CommandLine::kHelp} << "a.log";
    QTest::newRow("--version") << QStringList({"--version"})
                               << int{CommandLine::kVersion} << QString();
    QTest::newRow("-V") << QStringList({"-V"}) << int{CommandLine::kVersion}
                        << QString();
    QTest::newRow("unknown option") << QStringList({"--frobnicate"})
                                    << int{CommandLine::kUsageError}
                                    << QString();
    // The first name is kept and the second makes the error.
    QTest::newRow("two files") << QStringList({"a.log", "b.log"})
                               << int{CommandLine::kUsageError} << "a.log";
    QTest::newRow("-- then a dash name") << QStringList({"--", "--help"})
                                         << int{CommandLine::kRun}
                                         << "--help";
    QTest::newRow("a lone dash is a name") << QStringList({"-"})
                                           << int{CommandLine::kRun} << "-";
  }
  void ParseCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, file);
    // Owns the UTF-8 bytes that argv points into, so it must outlive the call. The first entry
    // stands for the program's name, which the rows leave out: the "nothing" row gives a count of
    // 1.
    std::vector<QByteArray> bytes{"orikan"};
    for (const QString& a : args) bytes.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes) argv.push_back(b.constData());
    // No null pointer follows the last argument here, so the parser has to go by the count.
    CommandLine line =
        shell::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(int{line.action}, action);
    QCOMPARE(QString::fromStdString(line.file), file);
    // An error text must be there for a usage error and absent for the other actions.
    QCOMPARE(line.error.empty(), action != CommandLine::kUsageError);
  }
};

}  // namespace
}  // namespace orikan::shell

QTEST_MAIN(orikan::shell::NamesTest)
#include "shell_names_test.moc"
