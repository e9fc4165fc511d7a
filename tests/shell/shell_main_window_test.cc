// The main window: caption, size, menu 100 and the accelerators, the
// commands and their standard dialogs, start-up and end with the settings,
// and whole runs started from File Edit: a completed one (the settings are
// saved, the program ends) and stopped ones (the program ends unsaved).
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "engine/core/vars.h"
#include "shell/console_window.h"
#include "shell/folder_dialog.h"
#include "shell/main_window.h"
#include "shell/run_options_dialog.h"
#include "shell/sjis_codec.h"
#include "shell/template_dialog.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

using testing::ReadAll;
using testing::WhenModal;
using testing::WriteAll;

// Copies by pointer and length, so the text needs no terminating zero. The QByteArray also lets
// QCOMPARE print both values when they differ.
QByteArray Bytes(const ShortText& t) { return QByteArray(t.data(), t.size()); }

// Builds the settings text byte for byte: one section, four keys in this order, CR LF after each
// line. It serves both as input written before start-up and as the expected result of a save, so a
// change to key order or line ends shows up in both roles. The digits go in as given, six of them
// in the tests here, one per run flag.
QByteArray SettingsFile(const QByteArray& logfile, const QByteArray& output,
                        const QByteArray& today, const QByteArray& digits) {
  return "[ORIKANforWindows]\r\nLogfile=" + logfile +
         "\r\nOutputPath=" + output + "\r\nTodayLog=" + today +
         "\r\nCheckBox=" + digits + "\r\n";
}

// Shift-JIS lines with CR LF after each.
QByteArray SjisLines(const QStringList& lines) {
  // Each line must be writable in Shift-JIS, because the result of ToSjis is dereferenced without
  // a check. An empty list gives an empty array, and the last line gets its CR LF too.
  QByteArray out;
  for (const QString& line : lines)
    out += QByteArray::fromStdString(*ToSjis(line)) + "\r\n";
  return out;
}

// Controls are found by object name, so id 1 looks for "control_1". The result is null when the
// dialog has no such push button; callers click it directly, so the id must exist in the dialog at
// hand.
QPushButton* DialogButton(QWidget* dialog, int id) {
  return dialog->findChild<QPushButton*>(QString("control_%1").arg(id));
}

// The console's whole screen as text, rows joined with '\n'.
QString ScreenText(const ConsoleWindow& w) {
  QString text;
  // Rows are converted one at a time, so a contains() on the result matches only text that lies
  // within a single screen row.
  for (int row = 0; row < ScreenModel::kRows; ++row)
    text += FromSjis(w.console().screen().RowBytes(row)) + '\n';
  return text;
}

// Returns null both before a run has opened its console and after the console has gone. The tests
// use the first case to keep polling and the second to check that the run has cleaned up.
// Invisible consoles do not count.
ConsoleWindow* FindConsole() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgressConsole" && w->isVisible())
      return qobject_cast<ConsoleWindow*>(w);
  return nullptr;
}

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir xdg_;
  testing::TempHome home_;
  testing::Recorder recorder_;
  // Shared with the window rather than copied: the tests read the effects of commands here, and
  // some change it directly before giving the next command. It must therefore outlive window_.
  ShellState state_;
  std::unique_ptr<MainWindow> window_;
  ShellPaths paths_;

  // The constructor already reads the settings file, or writes a default one, so anything a test
  // wants found at start-up has to be on disk before this call. Such tests fill paths_ themselves
  // first. The reference stays valid until cleanup() or until window_ is replaced.
  MainWindow& Make() {
    paths_ = home_.Paths();
    window_ = std::make_unique<MainWindow>(state_, paths_, recorder_.Hooks());
    return *window_;
  }
  QString Dir() const { return home_.dir.path(); }

 private slots:
  // Qt's file dialog keeps its history in the user's configuration: keep
  // it in the test's folder, away from the real home.
  void initTestCase() {
    // Runs once before the first test, hence before a file dialog can look up its configuration
    // folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg_.path()));
  }

  // No window exists at this point, so state and recorder can be replaced without pulling them
  // from under one. The new recorder also makes counts such as ends == 1 refer to the current test
  // alone.
  void init() {
    QVERIFY(home_.dir.isValid());
    recorder_ = testing::Recorder();
    state_ = ShellState();
  }
  void cleanup() {
    // The window goes first, while its state and files still exist.
    window_.reset();
    // removeRecursively() deletes the temporary folder itself, not just its contents. It is made
    // again under the same path because home_ serves the next test as well.
    QDir(home_.dir.path()).removeRecursively();
    QDir().mkpath(home_.dir.path());
  }

  void CaptionSizeIcon() {
    MainWindow& w = Make();
    QCOMPARE(w.windowTitle(), QString("ORIKAN for Windows"));
    QCOMPARE(w.size(), QSize(500, 200));
    QVERIFY(!w.windowIcon().isNull());
    // An icon made from a file name can be non-null even though no image can be loaded for it.
    // Asking for a pixmap forces the image to be produced.
    QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
  }

  void Menu() {
    MainWindow& w = Make();
    struct Row {
      const char* popup;
      const char* text;
      int id;  // 0: separator
    };
    const Row rows[] = {
        {"&File", "&Open...\tAlt+O", 101},
        {"&File", "&Edit...\tAlt+E", 103},
        {"&File", "", 0},
        {"&File", "E&xit\tAlt+X", 102},
        {"&Option", "Output &Path...", 201},
        {"&Option", "&Today Logfile...", 202},
        {"&Option", "&UTF-8 Copies...", 203},
        {"&Option", "&HTML Archive...", 204},
        {"&Help", "&Contents", 301},
        {"&Help", "&About...", 302},
    };
    QStringList popups;
    size_t i = 0;
    for (QAction* top : w.menuBar()->actions()) {
      popups << top->text();
      for (QAction* item : top->menu()->actions()) {
        QVERIFY(i < std::size(rows));
        QCOMPARE(top->text(), QString(rows[i].popup));
        QCOMPARE(item->isSeparator(), rows[i].id == 0);
        if (rows[i].id != 0) {
          QCOMPARE(item->text(), QString(rows[i].text));
          QCOMPARE(item->data().toInt(), rows[i].id);
          QCOMPARE(w.ActionFor(rows[i].id), item);
        }
        ++i;
      }
    }
    QCOMPARE(i, std::size(rows));
    QCOMPARE(popups, QStringList({"&File", "&Option", "&Help"}));
  }

  void AcceleratorTable() {
    MainWindow& w = Make();
    // The result is the command id, or 0 when the key is not an accelerator.
    QCOMPARE(w.AcceleratorCommand(Qt::Key_O, Qt::AltModifier), 101);
    QCOMPARE(w.AcceleratorCommand(Qt::Key_X, Qt::AltModifier), 102);
    QCOMPARE(w.AcceleratorCommand(Qt::Key_E, Qt::AltModifier), 103);
    // Lower-case letters with Alt only.
    QCOMPARE(
        w.AcceleratorCommand(Qt::Key_O, Qt::AltModifier | Qt::ShiftModifier),
        0);
    QCOMPARE(w.AcceleratorCommand(Qt::Key_O, Qt::NoModifier), 0);
    QCOMPARE(w.AcceleratorCommand(Qt::Key_O, Qt::ControlModifier), 0);
    // Alt+F is the mnemonic of the "&File" popup and must stay free for it.
    QCOMPARE(w.AcceleratorCommand(Qt::Key_F, Qt::AltModifier), 0);
  }

  // Alt+o and Alt+e bring up their File commands' dialogs (Alt+o wins over
  // the Option menu's mnemonic); Alt+x ends the program.
  void AcceleratorKeys() {
    MainWindow& w = Make();
    w.show();
    // Key events are sent only once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy spy(&w, &MainWindow::CommandStarted);
    QString seen;
    // Armed before the key is sent, because the modal dialog stays open until something closes it.
    // Rejecting it leaves the command without effect, so the window is still usable for the next
    // key.
    WhenModal([&](QWidget* d) {
      seen = d->windowTitle();
      qobject_cast<QDialog*>(d)->reject();
    });
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    // The command need not have started when keyClick returns, so the count is polled. The
    // signal's first argument is the command id.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 101);
    QTRY_COMPARE(seen, QString("オープン"));

    // Emptied so that the wait further down can be met only by the second dialog.
    seen.clear();
    WhenModal([&](QWidget* d) {
      seen = d->objectName();
      qobject_cast<QDialog*>(d)->reject();
    });
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].toInt(), 103);
    QTRY_COMPARE(seen, QString("EDIT"));
    // Cancelling the run options dialog must not end the program; only Alt+X below may do that.
    QVERIFY(!w.ended());

    QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy[2][0].toInt(), 102);
    QTRY_VERIFY(w.ended());
    QCOMPARE(recorder_.ends, 1);
    QCOMPARE(recorder_.exit_code, 0);
  }

  // No settings file: it is written with the defaults at start-up; Exit
  // saves what the commands changed.
  void StartUpAndExit() {
    MainWindow& w = Make();
    // Read before any command is given, so the file can only come from the constructor.
    QCOMPARE(ReadAll(paths_.settings_file),
             SettingsFile("van.log", "./", "", "000000"));
    QCOMPARE(Bytes(state_.settings.logfile), QByteArray("van.log"));
    QVERIFY(state_.run_options.output_path_text.empty());
    // Stands in for an option command: the window saves from this same object, so Exit must write
    // the changed value.
    state_.settings.today_log = std::string_view("t.log");
    w.Command(kFileExit);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    QCOMPARE(ReadAll(paths_.settings_file),
             SettingsFile("van.log", "./", "t.log", "000000"));
  }

  void ExistingSettingsAreRead() {
    paths_ = home_.Paths();
    // The folder of the settings file is normally made by the window, which does not exist yet.
    QDir().mkpath(
        QFileInfo(QString::fromStdString(paths_.settings_file)).path());
    WriteAll(paths_.settings_file, SettingsFile("a.log", "/o/", "t", "010001"));
    MainWindow& w = Make();
    QCOMPARE(Bytes(state_.settings.logfile), QByteArray("a.log"));
    QCOMPARE(Bytes(state_.settings.output_path), QByteArray("/o/"));
    QCOMPARE(Bytes(state_.settings.today_log), QByteArray("t"));
    // Digits two and six of "010001" are set, which gives two flags joined with "or"; the other
    // four must stay clear.
    QCOMPARE(int{state_.settings.check_box}, kIgnoreEditionNo | kListOltIds);
    (void)w;
  }

  // The report keeps its classic form on its first line; the second names
  // the file and the system's reason.
  void SettingsThatCannotBeWrittenEndTheProgram_data() {
    QTest::addColumn<bool>("config_is_a_file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder is a file") << true << QString("Not a directory");
    QTest::newRow("read-only orikan.ini") << false
                                          << QString("Permission denied");
  }
  void SettingsThatCannotBeWrittenEndTheProgram() {
    QFETCH(bool, config_is_a_file);
    QFETCH(QString, reason);
    paths_ = home_.Paths();
    // With a plain file called "config", the settings folder below it cannot be made, so writing
    // the defaults fails while the window is being constructed.
    if (config_is_a_file) {
      WriteAll(home_.Path("config"), "not a folder");
    } else {
      // Read at start-up, refused when it is saved at the end.
      QDir().mkpath(Dir() + "/config/orikan");
      WriteAll(paths_.settings_file, SettingsFile("a.log", "./", "", "000000"));
      // Reading stays allowed, so start-up succeeds and the failure moves to the save. This row
      // needs an account that is bound by file permissions; root may write such a file regardless.
      QFile(QString::fromStdString(paths_.settings_file))
          .setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    }
    window_ = std::make_unique<MainWindow>(state_, paths_, recorder_.Hooks());
    // The two rows fail at different times: the first has ended as soon as the constructor
    // returns, the second only after Exit tries to save. Both must then give the same exit code
    // and exactly one report.
    if (!config_is_a_file) {
      QVERIFY(!window_->ended());
      window_->Command(kFileExit);
    }
    QVERIFY(window_->ended());
    QCOMPARE(recorder_.exit_code, 103);
    QCOMPARE(recorder_.reports,
             QStringList({"Runtime error 103 at 0060:0000.\n" +
                          QString::fromStdString(paths_.settings_file) + ": " +
                          reason}));
  }

  void OptionOutputPath() {
    MainWindow& w = Make();
    QString caption, prompt, value, ok, cancel;
    bool limited = false;
    // The handler records the dialog's texts before it types, so value is what the dialog offered,
    // here the default "./". It has to be armed first, since Command() returns only after the
    // dialog is closed.
    WhenModal([&](QWidget* d) {
      auto* input = qobject_cast<QInputDialog*>(d);
      caption = input->windowTitle();
      prompt = input->labelText();
      value = input->textValue();
      ok = input->okButtonText();
      cancel = input->cancelButtonText();
      QLineEdit* edit = input->findChild<QLineEdit*>();
      // Only the presence of a validator is checked, not which characters it lets through.
      limited = edit->validator() != nullptr;
      input->setTextValue("/新しい/");
      input->accept();
    });
    w.Command(kOptionOutputPath);
    QCOMPARE(caption, QString("Output path"));
    QCOMPARE(prompt, QString("Enter output path:"));
    QCOMPARE(value, QString("./"));
    QCOMPARE(ok, QString("了解"));
    QCOMPARE(cancel, QString("取消"));
    QVERIFY(limited);
    // The expected literal is UTF-8, so this also shows that the path is kept as a native file
    // name and not in the Shift-JIS of the log text.
    QCOMPARE(Bytes(state_.settings.output_path), QByteArray("/新しい/"));

    // Cancel keeps the old value, whatever was typed.
    WhenModal([&](QWidget* d) {
      auto* input = qobject_cast<QInputDialog*>(d);
      input->setTextValue("/typed/");
      input->reject();
    });
    w.Command(kOptionOutputPath);
    QCOMPARE(Bytes(state_.settings.output_path), QByteArray("/新しい/"));
  }

  void OptionTodayLogfile() {
    MainWindow& w = Make();
    QString caption, prompt;
    WhenModal([&](QWidget* d) {
      auto* input = qobject_cast<QInputDialog*>(d);
      caption = input->windowTitle();
      prompt = input->labelText();
      input->setTextValue("today.log");
      input->accept();
    });
    w.Command(kOptionTodayLog);
    QCOMPARE(caption, QString("Today's logfile"));
    QCOMPARE(prompt, QString("Enter today's log filename:"));
    // The name is stored as typed. It is not made absolute here; a run resolves it later, as
    // RelativeNamesAreBesideTheLog shows.
    QCOMPARE(Bytes(state_.settings.today_log), QByteArray("today.log"));
  }

  // The open dialog lists *.log in any case; the chosen file becomes the
  // Logfile and the options dialog follows; Quit there keeps the new Logfile,
  // which is saved when the program ends.
  void FileOpenThenQuit() {
    for (const char* name : {"VAN.LOG", "van.log", "Mixed.Log", "other.txt"})
      WriteAll(home_.Path(name), "x");
    MainWindow& w = Make();
    state_.settings.logfile = *ToSjis(Dir() + "/van.log");
    QString caption, accept_text, reject_text, options_caption;
    QStringList listed, filters;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      caption = dialog->windowTitle();
      accept_text = dialog->labelText(QFileDialog::Accept);
      reject_text = dialog->labelText(QFileDialog::Reject);
      filters = dialog->nameFilters();
      // The listing fills in the background: wait for the folder "config"
      // and the three session logs.
      auto* model = dialog->findChild<QFileSystemModel*>();
      QModelIndex root = model->index(Dir());
      bool loaded =
          QTest::qWaitFor([&] { return model->rowCount(root) >= 4; }, 10000);
      Q_UNUSED(loaded);  // the listing is checked below
      for (int r = 0; r < model->rowCount(root); ++r) {
        QModelIndex index = model->index(r, 0, root);
        if (!model->isDir(index)) listed << index.data().toString();
      }
      WhenModal(
          [&](QWidget* options) {
            options_caption = options->windowTitle();
            DialogButton(options, kQuitButton)->click();
          },
          dialog);
      // Typed as a user would (selectFile leaves the name edit alone while
      // it has the focus).
      dialog->findChild<QLineEdit*>("fileNameEdit")
          ->setText(Dir() + "/VAN.LOG");
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();  // fails below, not hangs
    });
    w.Command(kFileOpen);
    QCOMPARE(caption, QString("オープン"));
    QCOMPARE(accept_text, QString("了解"));
    QCOMPARE(reject_text, QString("取消"));
    QCOMPARE(filters, QStringList({"*.log", "All Files (*)"}));
    listed.sort();
    QCOMPARE(listed, QStringList({"Mixed.Log", "VAN.LOG", "van.log"}));
    QCOMPARE(options_caption, Dir() + "/VAN.LOG");
    QCOMPARE(Bytes(state_.settings.logfile),
             QFile::encodeName(Dir() + "/VAN.LOG"));
    QVERIFY(!w.ended());
    QVERIFY(ReadAll(paths_.settings_file).contains("Logfile=van.log"));
    w.Command(kFileExit);
    QVERIFY(
        ReadAll(paths_.settings_file)
            .contains("Logfile=" + QFile::encodeName(Dir()) + "/VAN.LOG\r\n"));
  }

  // A name that Shift-JIS cannot write is a native name like any other.
  void FileOpenTakesANonAsciiName() {
    const QString log = Dir() + "/café ☃.log";
    WriteAll(QFile::encodeName(log).toStdString(), "x");
    MainWindow& w = Make();
    QString options_caption;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      WhenModal(
          [&](QWidget* options) {
            options_caption = options->windowTitle();
            DialogButton(options, kQuitButton)->click();
          },
          dialog);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(log);
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();  // fails below, not hangs
    });
    w.Command(kFileOpen);
    // The caption shows the name after it was stored as bytes, so equality means that no character
    // was lost or replaced on the way.
    QCOMPARE(options_caption, log);
    QCOMPARE(Bytes(state_.settings.logfile), QFile::encodeName(log));
  }

  void FileOpenCancelled() {
    MainWindow& w = Make();
    // Only one handler is armed, so an options dialog appearing after Cancel would find nothing to
    // close it.
    WhenModal([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
    w.Command(kFileOpen);
    QCOMPARE(Bytes(state_.settings.logfile), QByteArray("van.log"));
  }

  // A file dropped onto the window acts like File Open.
  void DropActsLikeFileOpen() {
    WriteAll(home_.Path("dropped.log"), "x");
    MainWindow& w = Make();
    QString options_caption;
    WhenModal([&](QWidget* options) {
      options_caption = options->windowTitle();
      DialogButton(options, kQuitButton)->click();
    });
    // The events keep only a pointer to this object, so it must live until both have been
    // delivered.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Dir() + "/dropped.log")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    QVERIFY(drop.isAccepted());
    // Polled, because the drop event may return before the options dialog has opened. The handler
    // armed at the top closes it with Quit.
    QTRY_COMPARE(options_caption, Dir() + "/dropped.log");
    QCOMPARE(Bytes(state_.settings.logfile),
             QFile::encodeName(Dir() + "/dropped.log"));
  }

  void HelpContentsMissing() {
    MainWindow& w = Make();
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget* d) {
      auto* box = qobject_cast<QMessageBox*>(d);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    // The new home folder holds no help file, which leads to this warning; the program goes on
    // afterwards.
    w.Command(kHelpContents);
    QCOMPARE(caption, QString("Error"));
    QCOMPARE(text, QString("HELP file not found."));
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY(!w.ended());
  }

  void HelpContentsShown() {
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/help");
    // The help text is put in place before the window is made. ORIKAN_HELP_FILE comes from the
    // build and names the file to copy.
    QFile::copy(ORIKAN_HELP_FILE, QString::fromStdString(paths_.help_file));
    window_ = std::make_unique<MainWindow>(state_, paths_, recorder_.Hooks());
    // No handler is armed, since the help window is not modal: Command() returns while it stays
    // open.
    window_->Command(kHelpContents);
    QVERIFY(window_->help_window());
    QVERIFY(window_->help_window()->isVisible());
    QString text = window_->help_window()->toPlainText();
    QVERIFY(text.contains("Sequential mode"));
    QVERIFY(text.contains("id.lst"));
  }

  void AboutBox() {
    MainWindow& w = Make();
    QString caption;
    QStringList texts;
    bool icon = false;
    WhenModal([&](QWidget* d) {
      caption = d->windowTitle();
      QList<QLabel*> labels = d->findChildren<QLabel*>();
      // findChildren() follows the object tree, not the layout, so the labels are put in
      // top-to-bottom order first.
      std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) {
        return a->geometry().top() < b->geometry().top();
      });
      for (QLabel* label : labels) {
        if (!label->pixmap().isNull())
          icon = texts.isEmpty();  // the icon comes first, at the top
        else
          texts << label->text();
      }
      DialogButton(d, 1)->click();
    });
    w.Command(kHelpAbout);
    QCOMPARE(caption, QString("ORIKAN Version"));
    QVERIFY(icon);
    // Only the first three texts are fixed here; the other two are merely counted.
    QCOMPARE(texts.mid(0, 3),
             QStringList({"ORIKAN for Windows",
                          "PC-VAN Logfile master reformer", "Version 1.0"}));
    QCOMPARE(texts.size(), 5);
  }

  // One whole run through File Edit: the run's options come from the
  // dialog, the key at "--- Hit any key ---" ends it, the settings are
  // saved with the new flags and the program ends.
  void CompletedRunSavesAndEnds() {
    const QStringList lines = {"こんにちは、テストです。", "abc def",
                               "第三行の文章"};
    QString log = Dir() + "/van.log";
    WriteAll(QFile::encodeName(log).toStdString(), SjisLines(lines));
    {
      // The separator in main.log is made from the log's modification time, so it is pinned after
      // the contents are written, as writing would change it. The inner block closes the file
      // before the run renames it.
      QFile f(log);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime(QDate(1995, 10, 6), QTime(7, 5)),
                            QFileDevice::FileModificationTime));
    }
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    // "/unused/" differs on purpose from the folder typed into the dialog. It must still be there
    // after the run: the dialog's paths apply to one run, while its check boxes go into the
    // settings.
    QByteArray before =
        SettingsFile(QFile::encodeName(log), "/unused/", "", "000000");
    WriteAll(paths_.settings_file, before);
    MainWindow& w = Make();
    w.show();

    bool disabled_during_run = false;
    QString screen;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->setText(Dir() + "/");
      dialog->ControlAs<QLineEdit>(kTodayLogEdit)
          ->setText(Dir() + "/today.log");
      dialog->ControlAs<QCheckBox>(122)->setChecked(true);
      // Polls until the function returns true. It is armed before the button is clicked, because
      // the run keeps control from the click until its last key, and only this function can supply
      // that key.
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        // Taken while the run waits for its key: the main window must be disabled and report a run
        // in progress. A second File Edit must then emit no CommandStarted, which the spy
        // confirms.
        disabled_during_run = !w.isEnabled() && w.running();
        QSignalSpy commands(&w, &MainWindow::CommandStarted);
        w.Command(kFileEdit);  // no second run
        disabled_during_run = disabled_during_run && commands.isEmpty();
        screen = ScreenText(*console);
        QTest::keyClick(console, Qt::Key_Space);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    // Returns only when the run is over and the console has had its key, so the checks below need
    // no waiting.
    w.Command(kFileEdit);

    QVERIFY(w.ended());
    QCOMPARE(recorder_.ends, 1);
    QCOMPARE(recorder_.exit_code, 0);
    QVERIFY(disabled_during_run);
    QVERIFY(screen.contains("ORIKAN for Windows"));
    QVERIFY(!FindConsole());

    // The day is padded with a blank, not a zero. The middle part has 20 characters, so the line
    // is 1 + 27 + 20 + 27 + 1 = 76 wide.
    QByteArray separator = "*" + QByteArray(27, '-') + "  1995.10. 6 07:05  " +
                           QByteArray(27, '-') + "*";
    QCOMPARE(separator.size(), 76);
    QByteArray written = "\r\n" + SjisLines(lines);  // the first, empty line
    // main.log gets an empty line, the separator, the text and a closing empty line; today's log
    // gets the text alone.
    QCOMPARE(ReadAll(home_.Path("main.log")),
             "\r\n" + separator + "\r\n" + written + "\r\n");
    QCOMPARE(ReadAll(home_.Path("today.log")), written);
    QVERIFY(!QFile::exists(home_.dir.filePath("mail.log")));
    // The session log is renamed, not copied: "van.log" is gone and "van.old" holds its bytes
    // unchanged.
    QVERIFY(!QFile::exists(log));
    QCOMPARE(ReadAll(home_.Path("van.old")), SjisLines(lines));
    // Only the second digit differs from the file before the run, matching the check box 122 that
    // was set.
    QCOMPARE(ReadAll(paths_.settings_file),
             SettingsFile(QFile::encodeName(log), "/unused/", "", "010000"));
  }

  // "orikan FILE" from another folder: the default output path "./" and a
  // relative today's log are the log's neighbours; nothing is written where
  // the program was started.
  void RelativeNamesAreBesideTheLog() {
    QDir().mkpath(Dir() + "/logs");
    QDir().mkpath(Dir() + "/start");
    // The three lines below take 28 + 21 + 28 = 77 bytes with their line ends. With the empty
    // lines and the separator, in the layout checked in CompletedRunSavesAndEnds, main.log comes
    // to 161.
    const QString log = Dir() + "/logs/café.log";
    // Enough for main.log to be kept (a file under 100 bytes is removed).
    WriteAll(QFile::encodeName(log).toStdString(),
             SjisLines({"the first line of the talk", "a second line of it",
                        "and a third one to be sure"}));
    // Kept so that the folder can be restored: the current folder belongs to the whole process,
    // and cleanup() deletes the one used here.
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir() + "/start"));
    MainWindow& w = Make();
    QCOMPARE(Bytes(state_.settings.output_path), QByteArray("./"));
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kTodayLogEdit)->setText("today.log");
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        QTest::keyClick(console, Qt::Key_Space);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.OpenLogfile("../logs/café.log");  // relative to the start folder
    // Restored before the first check, since a failing check leaves the function at once.
    QDir::setCurrent(start);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    // The relative name has been turned into a full path, so it no longer depends on the start
    // folder.
    QCOMPARE(Bytes(state_.settings.logfile), QFile::encodeName(log));
    QVERIFY(QFile::exists(Dir() + "/logs/main.log"));
    QVERIFY(QFile::exists(Dir() + "/logs/today.log"));
    QVERIFY(QFile::exists(Dir() + "/logs/café.old"));
    // Hidden entries are listed too, so a stray temporary file would also fail the test.
    QCOMPARE(QDir(Dir() + "/start").entryList(QDir::AllEntries |
                                               QDir::NoDotAndDotDot |
                                               QDir::Hidden),
             QStringList());
  }

  // The options help and the help file say that an empty output path
  // writes beside the session log, and so a run does, started from
  // another folder.
  void EmptyOutputPathIsBesideTheLogAsTheHelpSays() {
    std::optional<DialogTemplate> help = LoadDialogTemplate("HELP");
    QVERIFY(help);
    QString line;
    for (const ControlTemplate& c : help->controls)
      if (c.text.startsWith("Output path:")) line = c.text;
    QVERIFY2(line.contains("(empty: the log's folder)"), qPrintable(line));
    QFile file(ORIKAN_HELP_FILE);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll()).simplified();
    QVERIFY(!text.contains("current folder"));
    QVERIFY(text.contains("Empty means the session log's folder"));

    QDir().mkpath(Dir() + "/logs");
    QDir().mkpath(Dir() + "/start");
    const QString log = Dir() + "/logs/van.log";
    WriteAll(QFile::encodeName(log).toStdString(),
             SjisLines({"the first line of the talk", "a second line of it",
                        "and a third one to be sure"}));
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir() + "/start"));
    MainWindow& w = Make();
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->clear();
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        QTest::keyClick(console, Qt::Key_Space);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.OpenLogfile(log);
    QDir::setCurrent(start);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    QVERIFY(QFile::exists(Dir() + "/logs/main.log"));
    QVERIFY(QFile::exists(Dir() + "/logs/van.old"));
    QCOMPARE(QDir(Dir() + "/start")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  // Closing the main window during a run asks the run to stop, and the
  // console, not the disabled main window, is in front for the last key.
  void ClosingTheMainWindowKeepsTheConsoleInFront() {
    QString log = Dir() + "/van.log";
    QStringList lines;
    // Long enough for the run to be still under way when the close request arrives.
    for (int i = 0; i < 500; ++i) lines << QString("line %1").arg(i);
    WriteAll(QFile::encodeName(log).toStdString(), SjisLines(lines));
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    WriteAll(paths_.settings_file,
             SettingsFile(QFile::encodeName(log), "./", "", "100000"));
    MainWindow& w = Make();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString screen;
    bool closed = false;
    QString active_at_end;
    WhenModal([&](QWidget* d) {
      testing::Repeat(
          [&] {
            ConsoleWindow* console = FindConsole();
            if (!console) return false;
            // The first pass that finds the console closes the main window, once. Returning false
            // hands control back to the run, so that it can notice the request; later passes wait
            // for the final prompt.
            if (!closed) {
              closed = true;
              w.close();
              // What a window manager does after a click on the close box.
              w.activateWindow();
              return false;
            }
            if (!ScreenText(*console).contains("--- Hit any key ---"))
              return false;
            // Activation is asynchronous: give it the time a person takes.
            const bool in_front = QTest::qWaitFor(
                [console] { return QApplication::activeWindow() == console; },
                2000);
            Q_UNUSED(in_front);  // the window is named below
            // Asked again after the wait, so that a failure names the window that was in front, or
            // "none", instead of a bare false.
            QWidget* active = QApplication::activeWindow();
            active_at_end = active ? active->objectName() : QString("none");
            screen = ScreenText(*console);
            QTest::keyClick(console, Qt::Key_Space);
            return true;
          },
          0);
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    // On failure the whole console text is printed, which shows how far the run got.
    QVERIFY2(screen.contains("orikanの実行を中断します."), qPrintable(screen));
    QCOMPARE(active_at_end, QString("ProgressConsole"));
  }

  // Option > UTF-8 Copies... sets the folder (kept as the sixth settings
  // line); a relative folder is the log's, and the run from the GUI writes
  // the copies there.
  void Utf8CopiesFromTheGui() {
    const QStringList lines = {"こんにちは、テストです。", "abc def",
                               "第三行の文章、百バイトを超えるまでの文"};
    QString log = Dir() + "/van.log";
    WriteAll(QFile::encodeName(log).toStdString(), SjisLines(lines));
    QVERIFY(QDir().mkpath(Dir() + "/utf8"));
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    WriteAll(paths_.settings_file,
             SettingsFile(QFile::encodeName(log), "./", "", "000000"));
    MainWindow& w = Make();
    QString caption;
    WhenModal([&](QWidget* d) {
      auto* input = qobject_cast<FolderDialog*>(d);
      caption = input->windowTitle();
      input->edit()->setText("utf8");
      input->accept();
      if (input->isVisible()) input->reject();  // fails below, not hangs
    });
    w.Command(kOptionUtf8Dir);
    QCOMPARE(caption, QString("UTF-8 copies"));
    QCOMPARE(Bytes(state_.settings.utf8_dir), QByteArray("utf8"));

    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->setText(Dir() + "/");
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        QTest::keyClick(console, Qt::Key_Space);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    QStringList copies = QDir(Dir() + "/utf8").entryList(QDir::Files);
    QCOMPARE(copies, QStringList({"main.log"}));
    QByteArray copy = ReadAll(home_.Path("utf8/main.log"));
    QByteArray expected = "\n" + lines.join("\n").toUtf8() + "\n\n";
    QVERIFY2(copy.endsWith(expected), copy.constData());
    QVERIFY(!copy.contains('\r'));
    QCOMPARE(ReadAll(paths_.settings_file),
             SettingsFile(QFile::encodeName(log), "./", "", "000000") +
                 "Utf8Dir=utf8\r\n");
  }

  // A missing session log stops the run after its key: the program ends
  // with 0 and the settings (with the flags chosen) are not saved. The
  // console names the log as it reads, é (which Shift-JIS lacks) as "?".
  void StopEndsWithoutSaving_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << "absent.log" << "absent.log";
    QTest::newRow("Japanese and Latin")
        << QString::fromUtf8("caf\u00E9-\u30ED\u30B0.log")
        << QString::fromUtf8("caf?-\u30ED\u30B0.log");
  }
  void StopEndsWithoutSaving() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    QByteArray before = SettingsFile(QFile::encodeName(Dir() + "/" + name),
                                     "./", "", "000000");
    WriteAll(paths_.settings_file, before);
    MainWindow& w = Make();
    QString screen;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->setText(Dir() + "/");
      dialog->ControlAs<QCheckBox>(126)->setChecked(true);
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        screen = ScreenText(*console);
        QTest::keyClick(console, Qt::Key_Return);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    QVERIFY(recorder_.reports.isEmpty());
    QVERIFY2(screen.contains(shown), qPrintable(screen));
    QVERIFY(screen.contains("が見つかりません."));
    QCOMPARE(ReadAll(paths_.settings_file), before);
    QVERIFY(!FindConsole());
  }

  // Closing the console window while the run goes is Esc: the run stops
  // with its message, waits for the key, and the program ends unsaved.
  void ClosingTheConsoleStopsTheRun() {
    QString log = Dir() + "/van.log";
    QStringList lines;
    for (int i = 0; i < 500; ++i) lines << QString("line %1").arg(i);
    WriteAll(QFile::encodeName(log).toStdString(), SjisLines(lines));
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    QByteArray before =
        SettingsFile(QFile::encodeName(log), "./", "", "000000");
    WriteAll(paths_.settings_file, before);
    MainWindow& w = Make();
    QString screen;
    bool closed = false;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->setText(Dir() + "/");
      dialog->ControlAs<QCheckBox>(121)->setChecked(true);
      testing::Repeat(
          [&] {
            // close() does not make the console vanish during a run: later passes must still find
            // it, both to read the message and to send the key.
            ConsoleWindow* console = FindConsole();
            if (!console) return false;
            if (!closed) {
              closed = true;
              console->close();
              return false;
            }
            if (!ScreenText(*console).contains("--- Hit any key ---"))
              return false;
            screen = ScreenText(*console);
            QTest::keyClick(console, Qt::Key_Space);
            return true;
          },
          0);  // at the run's first look at its events
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QCOMPARE(recorder_.exit_code, 0);
    QVERIFY2(screen.contains("orikanの実行を中断します."), qPrintable(screen));
    // Check box 121 was set for this run, so identical bytes mean that nothing was saved.
    QCOMPARE(ReadAll(paths_.settings_file), before);
    QVERIFY(QFile::exists(log));  // not renamed
  }

  // Option > UTF-8 Copies... and Option > HTML Archive...: a folder that
  // does not exist, or is a file, is refused in the dialog, which says so,
  // stays open and keeps the text; a relative folder is the log's
  // neighbour (not the current directory's); an existing one is taken;
  // Cancel keeps the old value.
  void FolderDialogsCheckTheFolder_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    QTest::newRow("UTF-8 copies") << int{kOptionUtf8Dir} << "UTF-8 copies";
    QTest::newRow("HTML archive") << int{kOptionHtmlDir} << "HTML archive";
  }
  void FolderDialogsCheckTheFolder() {
    QFETCH(int, command);
    QFETCH(QString, caption);
    QVERIFY(QDir().mkpath(Dir() + "/logs/out"));
    WriteAll(home_.Path("logs/afile"), "x");
    MainWindow& w = Make();
    state_.settings.logfile = *ToSjis(Dir() + "/logs/van.log");
    ShortText& value = command == kOptionUtf8Dir ? state_.settings.utf8_dir
                                                 : state_.settings.html_dir;
    value = std::string_view("old");
    struct Seen {
      QString typed, message;
      bool open = false, shown = false;
    };
    QList<Seen> refused;
    QString title, prompt_text, ok, cancel;
    Qt::WindowFlags flags;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<FolderDialog*>(d);
      QVERIFY(dialog);
      title = dialog->windowTitle();
      flags = dialog->windowFlags();
      auto* box = dialog->findChild<QDialogButtonBox*>();
      ok = box->button(QDialogButtonBox::Ok)->text();
      cancel = box->button(QDialogButtonBox::Cancel)->text();
      QCOMPARE(dialog->edit()->text(), QString("old"));
      for (const QString& typed : {QString("missing"), QString("afile"),
                                   Dir() + "/logs/missing/"}) {
        dialog->edit()->setText(typed);
        box->button(QDialogButtonBox::Ok)->click();
        refused.push_back({dialog->edit()->text(), dialog->message()->text(),
                           dialog->isVisible(),
                           dialog->message()->isVisible()});
      }
      // "out" exists beside the log, not in the current directory.
      dialog->edit()->setText("out");
      box->button(QDialogButtonBox::Ok)->click();
      if (dialog->isVisible()) dialog->reject();  // fails below, not hangs
    });
    w.Command(command);
    QCOMPARE(title, caption);
    QCOMPARE(ok, QString("了解"));
    QCOMPARE(cancel, QString("取消"));
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint)));
    QCOMPARE(refused.size(), 3);
    const QString expected[] = {
        "This folder does not exist: " + Dir() + "/logs/missing",
        "This is a file, not a folder: " + Dir() + "/logs/afile",
        "This folder does not exist: " + Dir() + "/logs/missing"};
    const QString typed[] = {"missing", "afile", Dir() + "/logs/missing/"};
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(refused[i].open, qPrintable(typed[i]));
      QVERIFY(refused[i].shown);
      QCOMPARE(refused[i].typed, typed[i]);
      QCOMPARE(refused[i].message, expected[i]);
    }
    QCOMPARE(Bytes(value), QByteArray("out"));

    // Empty is "none" and needs no folder; Cancel keeps the value.
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<FolderDialog*>(d);
      dialog->edit()->setText("elsewhere");
      dialog->reject();
    });
    w.Command(command);
    QCOMPARE(Bytes(value), QByteArray("out"));
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<FolderDialog*>(d);
      dialog->edit()->clear();
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    w.Command(command);
    QVERIFY(value.empty());
  }

  // The folder dialog's Browse... opens Qt's own directory dialog at the
  // log's folder; the folder chosen there is put into the text.
  void FolderDialogBrowse() {
    QVERIFY(QDir().mkpath(Dir() + "/logs/pages"));
    MainWindow& w = Make();
    state_.settings.logfile = *ToSjis(Dir() + "/logs/van.log");
    QString picker_directory, accept_text, typed;
    bool native = true, directories = false;
    Qt::WindowFlags flags;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<FolderDialog*>(d);
      WhenModal(
          [&](QWidget* p) {
            auto* picker = qobject_cast<QFileDialog*>(p);
            QVERIFY(picker);
            native = !picker->testOption(QFileDialog::DontUseNativeDialog);
            directories = picker->fileMode() == QFileDialog::Directory;
            picker_directory = picker->directory().absolutePath();
            accept_text = picker->labelText(QFileDialog::Accept);
            flags = picker->windowFlags();
            picker->findChild<QLineEdit*>("fileNameEdit")
                ->setText(Dir() + "/logs/pages");
            static_cast<QDialog*>(picker)->accept();
            if (picker->isVisible()) picker->reject();
          },
          dialog);
      dialog->browse_button()->click();
      typed = dialog->edit()->text();
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    w.Command(kOptionHtmlDir);
    QVERIFY(!native);
    QVERIFY(directories);
    QCOMPARE(picker_directory, Dir() + "/logs");
    QCOMPARE(accept_text, QString("了解"));
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint)));
    QCOMPARE(typed, Dir() + "/logs/pages");
    QCOMPARE(Bytes(state_.settings.html_dir),
             QFile::encodeName(Dir() + "/logs/pages"));
  }

  // The run's inputs: relative names beside the log, absolute ones as they
  // are; the HTML archive's folder as the UTF-8 copies' one.
  void RunInputsFromTheSettings() {
    ShellState state;
    state.settings.logfile = std::string_view("/logs/van.log");
    state.settings.check_box = kListMailIds;
    state.run_output_path = std::string_view("out/");
    state.run_today_log = std::string_view("today.log");
    state.settings.utf8_dir = std::string_view("u8");
    state.settings.html_dir = std::string_view("html");
    RunInputs in = RunInputsFor(state, "/c/orikan.SFM");
    QCOMPARE(QString::fromStdString(in.log_file), QString("/logs/van.log"));
    QCOMPARE(QString::fromStdString(in.output_path), QString("/logs/out/"));
    QCOMPARE(QString::fromStdString(in.today_log), QString("/logs/today.log"));
    QCOMPARE(QString::fromStdString(in.utf8_dir), QString("/logs/u8"));
    QCOMPARE(QString::fromStdString(in.html_dir), QString("/logs/html"));
    QCOMPARE(int{in.flags}, int{kListMailIds});
    QCOMPARE(QString::fromStdString(in.sub_forum_menu_list),
             QString("/c/orikan.SFM"));
    state.settings.html_dir = std::string_view("/srv/html/");
    QCOMPARE(QString::fromStdString(RunInputsFor(state, "").html_dir),
             QString("/srv/html/"));
    state.settings.html_dir.Clear();
    state.run_today_log.Clear();
    in = RunInputsFor(state, "");
    QVERIFY(in.html_dir.empty());
    QVERIFY(in.today_log.empty());
  }

  // What the commands set is saved when a run starts: a run that stops
  // (here: the log is missing) ends the program with the session log and
  // both folders in the file, and the flags of before the run.
  void SettingsAreSavedBeforeTheRun() {
    QVERIFY(QDir().mkpath(Dir() + "/u8"));
    QVERIFY(QDir().mkpath(Dir() + "/html"));
    paths_ = home_.Paths();
    QDir().mkpath(Dir() + "/config/orikan");
    WriteAll(paths_.settings_file,
             SettingsFile("van.log", "./", "", "100000"));
    MainWindow& w = Make();
    const QString log = Dir() + "/absent.log";
    state_.settings.logfile = *ToSjis(log);
    for (int command : {int{kOptionUtf8Dir}, int{kOptionHtmlDir}}) {
      WhenModal([&](QWidget* d) {
        auto* dialog = qobject_cast<FolderDialog*>(d);
        dialog->edit()->setText(command == kOptionUtf8Dir ? "u8" : "html");
        dialog->accept();
        if (dialog->isVisible()) dialog->reject();
      });
      w.Command(command);
    }
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QCheckBox>(126)->setChecked(true);
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        QTest::keyClick(console, Qt::Key_Return);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QCOMPARE(ReadAll(paths_.settings_file),
             SettingsFile(QFile::encodeName(log), "./", "", "100000") +
                 "Utf8Dir=u8\r\nHtmlDir=html\r\n");
  }

  // Every dialog but "EDIT" has a caption, a system menu and a close box
  // only: the file dialog, the input dialogs, the folder dialogs, the error
  // boxes and About.
  void DialogsHaveNoMinimizeOrMaximizeBox() {
    MainWindow& w = Make();
    QMap<QString, Qt::WindowFlags> seen;
    auto note = [&](const QString& what) {
      WhenModal([&seen, what](QWidget* d) {
        seen[what] = d->windowFlags();
        qobject_cast<QDialog*>(d)->reject();
      });
    };
    note("file open");
    w.Command(kFileOpen);
    note("output path");
    w.Command(kOptionOutputPath);
    note("today's log");
    w.Command(kOptionTodayLog);
    note("UTF-8 copies");
    w.Command(kOptionUtf8Dir);
    note("HTML archive");
    w.Command(kOptionHtmlDir);
    note("help missing");
    w.Command(kHelpContents);
    note("about");
    w.Command(kHelpAbout);
    note("bad file name");
    w.OpenLogfile("/" + QString(300, 'x'));
    note("run-time error");
    DefaultHooks().report_io_error("Runtime error 101 at 0060:0000.");
    note("options");
    w.Command(kFileEdit);
    QCOMPARE(seen.size(), 10);
    for (auto it = seen.begin(); it != seen.end(); ++it) {
      const Qt::WindowFlags f = it.value();
      const bool edit = it.key() == "options";
      QVERIFY2(f & Qt::CustomizeWindowHint, qPrintable(it.key()));
      QVERIFY2(f & Qt::WindowTitleHint, qPrintable(it.key()));
      QVERIFY2(f & Qt::WindowCloseButtonHint, qPrintable(it.key()));
      QVERIFY2(bool(f & Qt::WindowMinimizeButtonHint) == edit,
               qPrintable(it.key()));
      QVERIFY2(bool(f & Qt::WindowMaximizeButtonHint) == edit,
               qPrintable(it.key()));
    }
  }

  // The options dialog sits at its template position in the main window's
  // client area (below the menu bar), wherever the window is when it
  // opens, also when the file was given at start (opened once the window
  // is on the screen).
  void OptionsDialogOverTheMainWindow() {
    WriteAll(home_.Path("given.log"), "x");
    MainWindow& w = Make();
    w.move(230, 170);
    QPoint client, at;
    QRect screen;
    WhenModal([&](QWidget* d) {
      // The client area, below the menu bar.
      client = w.mapToGlobal(QPoint(0, w.menuBar()->height()));
      at = d->frameGeometry().topLeft();
      screen = d->screen()->availableGeometry();
      QVERIFY(screen.contains(d->frameGeometry()));
      DialogButton(d, kQuitButton)->click();
    });
    w.OpenLogfileWhenShown(Dir() + "/given.log");
    w.show();
    QTRY_VERIFY(!at.isNull());
    std::optional<DialogTemplate> edit = LoadDialogTemplate("EDIT");
    const DialogUnits units = DialogUnitsOf(DialogFont());
    QCOMPARE(at, client + QPoint(qRound(edit->x * units.x),
                                 qRound(edit->y * units.y)));
    QCOMPARE(Bytes(state_.settings.logfile),
             QFile::encodeName(Dir() + "/given.log"));

    // Near the screen's corner the dialog moves in to stay whole.
    w.move(screen.right() - 100, screen.bottom() - 60);
    at = QPoint();
    QRect placed;
    WhenModal([&](QWidget* d) {
      at = d->frameGeometry().topLeft();
      placed = d->frameGeometry();
      DialogButton(d, kQuitButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(screen.contains(placed));
  }

  // The console opens over the main window, wholly on screen, even when
  // the main window sits at the screen's bottom-left corner.
  void ConsoleOverTheMainWindow() {
    QString log = Dir() + "/van.log";
    WriteAll(QFile::encodeName(log).toStdString(), SjisLines({"abc"}));
    MainWindow& w = Make();
    state_.settings.logfile = *ToSjis(log);
    w.show();
    const QRect screen = w.screen()->availableGeometry();
    w.move(screen.left(), screen.bottom() - 150);
    QRect console_at, main_at;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<RunOptionsDialog*>(d);
      dialog->ControlAs<QLineEdit>(kOutputPathEdit)->setText(Dir() + "/");
      testing::Repeat([&] {
        ConsoleWindow* console = FindConsole();
        if (!console || !ScreenText(*console).contains("--- Hit any key ---"))
          return false;
        console_at = console->frameGeometry();
        main_at = w.frameGeometry();
        QTest::keyClick(console, Qt::Key_Space);
        return true;
      });
      DialogButton(d, kEditButton)->click();
    });
    w.Command(kFileEdit);
    QVERIFY(w.ended());
    QVERIFY(!console_at.isNull());
    QVERIFY(screen.contains(console_at));
    QVERIFY(console_at.intersects(main_at));
    // As near the main window's middle as the screen lets it be.
    QCOMPARE(console_at.left(), screen.left());
    QCOMPARE(console_at.bottom(), screen.bottom());
  }
};

}  // namespace
}  // namespace orikan::shell

// Creates the QApplication and runs the private slots one by one. The class is defined in this
// source file, so the generated moc code has to be included after it for Q_OBJECT to link.
QTEST_MAIN(orikan::shell::MainWindowTest)
#include "shell_main_window_test.moc"
