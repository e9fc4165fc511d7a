// The settings file: its five lines read by position, the "=" rule, the
// CheckBox digits, the defaults when it is missing, and its exact bytes.
#include <QDir>
#include <QTest>

#include "engine/io/text_file.h"
#include "engine/core/vars.h"
#include "shell/settings.h"
#include "shell/sjis_codec.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

// Checks the settings file through LoadSettings and SaveSettings on real files, comparing stored
// bytes rather than decoded text. Each method ending in _data fills a table of rows, and Qt Test
// runs the method of the same name once per row, where QFETCH takes the cells by column name. The
// tests make their own temporary home, so no file passes from one test or row to the next. Loading
// goes by line position and accepts loose input, while saving writes fixed keys and CRLF ends; the
// tests of lines six and seven chain load, save and load to tie the two together.
QByteArray Bytes(const ShortText& t) { return QByteArray(t.data(), t.size()); }

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // The new home has no config/orikan folder, so the load has to create the folders as well as the
  // file, besides returning the defaults.
  void MissingFileIsCreatedWithDefaults() {
    testing::TempHome home;
    std::string path = home.Path("config/orikan/orikan.ini");
    Settings s = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(s.logfile), QByteArray("van.log"));
    QCOMPARE(Bytes(s.output_path), QByteArray("./"));
    QCOMPARE(Bytes(s.today_log), QByteArray());
    QCOMPARE(s.check_box, uint16_t{0});
    QCOMPARE(testing::ReadAll(path),
             QByteArray("[ORIKANforWindows]\r\nLogfile=van.log\r\n"
                        "OutputPath=./\r\nTodayLog=\r\nCheckBox=000000\r\n"));
  }

  // The cells of a row follow the order of the addColumn calls, and the column names must match
  // the QFETCH variables in Reading.
  void Reading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("logfile");
    QTest::addColumn<QByteArray>("output_path");
    QTest::addColumn<QByteArray>("today_log");
    QTest::addColumn<int>("flags");
    // The second byte of 表 in Shift-JIS is 0x5C, the ASCII backslash, which the last-but-few rows
    // need to show that no escape is read into it.
    QByteArray sjis = QByteArray::fromStdString(*ToSjis("表示.log"));
    // The leftmost digit is bit 0, so 010010 sets bits 1 and 4: 0x02 + 0x10 = 0x12.
    QTest::newRow("plain")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=a.log\r\nOutputPath=/o/\r\n"
               "TodayLog=t.log\r\nCheckBox=010010\r\n")
        << QByteArray("a.log") << QByteArray("/o/") << QByteArray("t.log")
        << 0x12;
    QTest::newRow("empty first line")
        << QByteArray(
               "\r\nLogfile=a.log\r\nOutputPath=/o/\r\nTodayLog=\r\n"
               "CheckBox=100000\r\n")
        << QByteArray("a.log") << QByteArray("/o/") << QByteArray() << 0x01;
    // Keys are not compared, only positions count. The sixth digit alone gives bit 5, 0x20.
    QTest::newRow("any first line, any keys")
        << QByteArray("junk=1\r\nX=a.log\r\nY=/o/\r\nZ=t\r\nW=000001\r\n")
        << QByteArray("a.log") << QByteArray("/o/") << QByteArray("t") << 0x20;
    // The split is at the first "=", so "OutputPath==x" leaves "=x" as the value.
    QTest::newRow("second = kept")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=a=b\r\nOutputPath==x\r\n"
               "TodayLog=\r\nCheckBox=000000\r\n")
        << QByteArray("a=b") << QByteArray("=x") << QByteArray() << 0;
    // Six set digits give 0x3F, and the empty fourth line is an empty value, not a line to skip.
    QTest::newRow("no = taken whole")
        << QByteArray(
               "[ORIKANforWindows]\r\nvan.log\r\n./out\r\n\r\n111111\r\n")
        << QByteArray("van.log") << QByteArray("./out") << QByteArray() << 0x3F;
    // Digits that are not there count as 0: 101 sets bits 0 and 2, 0x01 + 0x04 = 0x05.
    QTest::newRow("three digits")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=v\r\nOutputPath=\r\n"
               "TodayLog=\r\nCheckBox=101\r\n")
        << QByteArray("v") << QByteArray() << QByteArray() << 0x05;
    // Anything but "0" counts as set, here the x for bit 0 and the final 1 for bit 5: 0x01 + 0x20
    // = 0x21.
    QTest::newRow("any non-0 digit sets")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=v\r\nOutputPath=\r\n"
               "TodayLog=\r\nCheckBox=x00001\r\n")
        << QByteArray("v") << QByteArray() << QByteArray() << 0x21;
    QTest::newRow("seventh digit ignored")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=v\r\nOutputPath=\r\n"
               "TodayLog=\r\nCheckBox=0000001\r\n")
        << QByteArray("v") << QByteArray() << QByteArray() << 0;
    // The defaults belong to a missing file only. Lines absent from an existing file read as empty
    // or 0.
    QTest::newRow("short file: missing lines empty")
        << QByteArray("[ORIKANforWindows]\r\nLogfile=only.log\r\n")
        << QByteArray("only.log") << QByteArray() << QByteArray() << 0;
    // An existing file of no bytes is not a missing one: Logfile comes back empty, not as van.log.
    QTest::newRow("empty file")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 0;
    QTest::newRow("last line without line end")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=v\r\nOutputPath=o\r\n"
               "TodayLog=t\r\nCheckBox=000011")
        << QByteArray("v") << QByteArray("o") << QByteArray("t") << 0x30;
    QTest::newRow("Shift-JIS value with 0x5C trail byte")
        << QByteArray("[ORIKANforWindows]\r\nLogfile=" + sjis +
                      "\r\nOutputPath=\r\nTodayLog=\r\nCheckBox=\r\n")
        << sjis << QByteArray() << QByteArray() << 0;
    QTest::newRow("long key, 255 bytes of value")
        << QByteArray("[ORIKANforWindows]\r\n" + QByteArray(300, 'k') + "=" +
                      QByteArray(300, 'v') +
                      "\r\nOutputPath=\r\nTodayLog=\r\n"
                      "CheckBox=1\r\n")
        << QByteArray(255, 'v') << QByteArray() << QByteArray() << 0x01;
    QTest::newRow("LF line ends, as an editor may save them")
        << QByteArray(
               "[ORIKANforWindows]\nLogfile=a.log\nOutputPath=/o/\n"
               "TodayLog=t.log\nCheckBox=010010\n")
        << QByteArray("a.log") << QByteArray("/o/") << QByteArray("t.log")
        << 0x12;
    // A lone CR ends a line too.
    QTest::newRow("CR line ends")
        << QByteArray(
               "[ORIKANforWindows]\rLogfile=a.log\rOutputPath=/o/\r"
               "TodayLog=\rCheckBox=1\r")
        << QByteArray("a.log") << QByteArray("/o/") << QByteArray() << 0x01;
    // CRLF has to count as one end. Taken as two, it would add an empty line after the first and
    // shift all the values.
    QTest::newRow("mixed line ends, empty lines kept apart")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=a.log\nOutputPath=\r"
               "TodayLog=t\r\nCheckBox=11\n")
        << QByteArray("a.log") << QByteArray() << QByteArray("t") << 0x03;
    QTest::newRow("Ctrl-Z ends the text")
        << QByteArray(
               "[ORIKANforWindows]\r\nLogfile=a.log\r\n\x1aOutputPath=/o/\r\n")
        << QByteArray("a.log") << QByteArray() << QByteArray() << 0;
    QTest::newRow("long line without =: first 255 bytes")
        << QByteArray("[ORIKANforWindows]\r\n" + QByteArray(400, 'w') +
                      "\r\nOutputPath=o\r\nTodayLog=\r\nCheckBox=\r\n")
        << QByteArray(255, 'w') << QByteArray("o") << QByteArray() << 0;
  }

  void Reading() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, logfile);
    QFETCH(QByteArray, output_path);
    QFETCH(QByteArray, today_log);
    QFETCH(int, flags);
    testing::TempHome home;
    std::string path = home.Path("orikan.ini");
    testing::WriteAll(path, file);
    Settings s = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(s.logfile), logfile);
    QCOMPARE(Bytes(s.output_path), output_path);
    QCOMPARE(Bytes(s.today_log), today_log);
    // QCOMPARE wants one type on both sides, so the 16-bit flags are widened to int.
    QCOMPARE(int{s.check_box}, flags);
    QCOMPARE(testing::ReadAll(path), file);  // reading never rewrites
  }

  // Neither new nor new/dir exists, so saving must create the folders too. The two folder values
  // stay unset, which is why no sixth or seventh line is expected.
  void SaveWritesFiveLines() {
    testing::TempHome home;
    std::string path = home.Path("new/dir/orikan.ini");
    Settings s;
    s.logfile = std::string_view("/home/u/van.log");
    s.output_path = std::string_view("/home/u/logs/");
    s.today_log = std::string_view("today.log");
    s.check_box = kIgnoreEditionNo | kListMailIds;
    SaveSettings(*DefaultEnv(), path, s);
    QCOMPARE(testing::ReadAll(path),
             QByteArray("[ORIKANforWindows]\r\nLogfile=/home/u/van.log\r\n"
                        "OutputPath=/home/u/logs/\r\nTodayLog=today.log\r\n"
                        "CheckBox=010010\r\n"));
  }

  // A value of 255 bytes and values holding "=" come back as they were.
  void SaveThenLoadKeepsValues() {
    testing::TempHome home;
    std::string path = home.Path("orikan.ini");
    Settings s;
    // 255 bytes is the longest value that survives loading, so this is the upper edge of the round
    // trip.
    s.logfile = std::string(255, 'p');
    s.output_path = std::string_view("a=b=c");
    s.today_log = *ToSjis("今日.log");
    s.check_box = 0x3F;
    SaveSettings(*DefaultEnv(), path, s);
    Settings back = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(back.logfile), QByteArray(255, 'p'));
    QCOMPARE(Bytes(back.output_path), QByteArray("a=b=c"));
    QCOMPARE(Bytes(back.today_log), Bytes(s.today_log));
    QCOMPARE(int{back.check_box}, 0x3F);
  }

  // The file cannot be created (its folder is a file): the write fails with
  // the run-time I/O error, both for the defaults and for a save.
  void UnwritableFileIsAnIoError() {
    testing::TempHome home;
    // A plain file where a folder is needed makes creation fail whatever the user's rights are.
    testing::WriteAll(home.Path("blocker"), "x");
    std::string path = home.Path("blocker/orikan.ini");
    bool thrown = false;
    try {
      // Loading writes only when the file is absent, so this failure comes from storing the
      // defaults.
      LoadSettings(*DefaultEnv(), path);
    } catch (const IoFailure& failure) {
      thrown = true;
      QCOMPARE(failure.code, int{kIoFileNotOpen});
    }
    // Without the flag, a call that returned normally would pass unnoticed.
    QVERIFY(thrown);
    // Cleared so that the first failure cannot stand in for the second.
    thrown = false;
    try {
      SaveSettings(*DefaultEnv(), path, Settings{});
    } catch (const IoFailure&) {
      thrown = true;
    }
    QVERIFY(thrown);
  }

  // The UTF-8 copies' folder is a sixth line, read like lines 2 to 4: a
  // five-line file has none, a six-line file keeps it through a load and a
  // save, and a file without one stays five lines.
  void SixthLineUtf8Dir_data() {
    // The saved column differs from file where saving normalizes: keys, a missing last line end,
    // an empty sixth line.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("utf8_dir");
    QTest::addColumn<QByteArray>("saved");
    const QByteArray five =
        "[ORIKANforWindows]\r\nLogfile=a.log\r\nOutputPath=/o/\r\n"
        "TodayLog=t.log\r\nCheckBox=010010\r\n";
    QByteArray sjis = QByteArray::fromStdString(*ToSjis("変換/表"));
    QTest::newRow("five lines") << five << QByteArray() << five;
    QTest::newRow("six lines") << five + "Utf8Dir=/home/u/utf8\r\n"
                               << QByteArray("/home/u/utf8")
                               << five + "Utf8Dir=/home/u/utf8\r\n";
    QTest::newRow("Shift-JIS folder, no line end")
        << five + "Utf8Dir=" + sjis << sjis << five + "Utf8Dir=" + sjis + "\r\n";
    // An empty folder is not written back, so the file shrinks to five lines.
    QTest::newRow("empty sixth line") << five + "Utf8Dir=\r\n" << QByteArray()
                                      << five;
    // The key X is lost on loading, and saving puts the fixed Utf8Dir in its place.
    QTest::newRow("any key, = kept") << five + "X=u=v\r\n" << QByteArray("u=v")
                                     << five + "Utf8Dir=u=v\r\n";
  }

  void SixthLineUtf8Dir() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, utf8_dir);
    QFETCH(QByteArray, saved);
    testing::TempHome home;
    std::string path = home.Path("orikan.ini");
    testing::WriteAll(path, file);
    Settings s = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(s.logfile), QByteArray("a.log"));
    QCOMPARE(Bytes(s.today_log), QByteArray("t.log"));
    QCOMPARE(int{s.check_box}, 0x12);
    QCOMPARE(Bytes(s.utf8_dir), utf8_dir);
    SaveSettings(*DefaultEnv(), path, s);
    QCOMPARE(testing::ReadAll(path), saved);
    // Loads once more, since the bytes just written must also read back to the same folder.
    QCOMPARE(Bytes(LoadSettings(*DefaultEnv(), path).utf8_dir), utf8_dir);
  }

  // The HTML archive's folder is a seventh line, read like the sixth: a
  // five- or six-line file has none; a folder set alone keeps the sixth
  // line's place with an empty "Utf8Dir="; readers of the first five lines
  // find them unchanged.
  void SeventhLineHtmlDir_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("utf8_dir");
    QTest::addColumn<QByteArray>("html_dir");
    QTest::addColumn<QByteArray>("saved");
    const QByteArray five =
        "[ORIKANforWindows]\r\nLogfile=a.log\r\nOutputPath=/o/\r\n"
        "TodayLog=t.log\r\nCheckBox=010010\r\n";
    QByteArray sjis = QByteArray::fromStdString(*ToSjis("保存/頁"));
    QTest::newRow("five lines") << five << QByteArray() << QByteArray() << five;
    QTest::newRow("six lines")
        << five + "Utf8Dir=u8\r\n" << QByteArray("u8") << QByteArray()
        << five + "Utf8Dir=u8\r\n";
    QTest::newRow("seven lines")
        << five + "Utf8Dir=u8\r\nHtmlDir=/srv/html\r\n" << QByteArray("u8")
        << QByteArray("/srv/html")
        << five + "Utf8Dir=u8\r\nHtmlDir=/srv/html\r\n";
    // Position decides the meaning, so the empty Utf8Dir line must stay: without it the HTML
    // folder would be read as the UTF-8 one.
    QTest::newRow("HTML folder alone")
        << five + "Utf8Dir=\r\nHtmlDir=" + sjis << QByteArray() << sjis
        << five + "Utf8Dir=\r\nHtmlDir=" + sjis + "\r\n";
    // Only the trailing empty line goes; the sixth has a value and stays.
    QTest::newRow("empty seventh line")
        << five + "Utf8Dir=u8\r\nHtmlDir=\r\n" << QByteArray("u8")
        << QByteArray() << five + "Utf8Dir=u8\r\n";
    // A sixth line without key or value still holds its place, and saving gives it the Utf8Dir
    // key.
    QTest::newRow("any key, = kept")
        << five + "\r\nH=a=b\r\n" << QByteArray() << QByteArray("a=b")
        << five + "Utf8Dir=\r\nHtmlDir=a=b\r\n";
  }

  void SeventhLineHtmlDir() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, utf8_dir);
    QFETCH(QByteArray, html_dir);
    QFETCH(QByteArray, saved);
    testing::TempHome home;
    std::string path = home.Path("orikan.ini");
    testing::WriteAll(path, file);
    Settings s = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(s.logfile), QByteArray("a.log"));
    QCOMPARE(Bytes(s.output_path), QByteArray("/o/"));
    QCOMPARE(Bytes(s.today_log), QByteArray("t.log"));
    QCOMPARE(int{s.check_box}, 0x12);
    QCOMPARE(Bytes(s.utf8_dir), utf8_dir);
    QCOMPARE(Bytes(s.html_dir), html_dir);
    SaveSettings(*DefaultEnv(), path, s);
    QCOMPARE(testing::ReadAll(path), saved);
    Settings again = LoadSettings(*DefaultEnv(), path);
    QCOMPARE(Bytes(again.utf8_dir), utf8_dir);
    QCOMPARE(Bytes(again.html_dir), html_dir);
  }

  // The text runs opposite to usual binary notation, with bit 0 at the left, and is padded to six
  // digits even for 0.
  void CheckBoxDigitsBitZeroFirst() {
    QCOMPARE(Bytes(CheckBoxDigits(0)), QByteArray("000000"));
    QCOMPARE(Bytes(CheckBoxDigits(kSequentialMode)), QByteArray("100000"));
    QCOMPARE(Bytes(CheckBoxDigits(kListOltIds)), QByteArray("000001"));
  }
};

}  // namespace
}  // namespace orikan::shell

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(orikan::shell::SettingsTest)
#include "shell_settings_test.moc"
