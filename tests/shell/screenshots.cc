// orikan_screenshots: renders the README's pictures of the desktop program
// (main window, About box, the file dialog, the UTF-8 copies' folder
// dialog refusing a missing folder, the run-options dialog and the edit
// screen after a run on a session log, each alone and over the main window)
// into PNG files. Run by tools/screenshots.sh under Xvfb, in a Japanese
// locale.
//
//   orikan_screenshots SESSION_LOG OUTPUT_DIR
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "engine/core/vars.h"
#include "shell/console_window.h"
#include "shell/folder_dialog.h"
#include "shell/main_window.h"
#include "shell/resource_data.h"
#include "shell/run_options_dialog.h"
#include "shell/sjis_codec.h"
#include "shell/translations.h"
#include "tests/shell/shell_test_util.h"

namespace {

using orikan::shell::ConsoleWindow;

int TitleBarHeight() {
  return QFontMetrics(QApplication::font()).height() + 10;
}

// The widget as shown, under a plain bar with its window title (there is
// no window manager under Xvfb to draw one), with an open popup over it.
QImage Framed(QWidget* w, QWidget* popup = nullptr) {
  QApplication::processEvents();
  QPixmap content = w->grab();
  if (popup) {
    QPainter over(&content);
    over.drawPixmap(w->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                    popup->grab());
  }
  int bar = TitleBarHeight();
  QImage image(content.width() + 2, content.height() + bar + 1,
               QImage::Format_RGB32);
  image.fill(QColor(0x70, 0x70, 0x70));
  QPainter p(&image);
  p.fillRect(QRect(1, 1, image.width() - 2, bar - 1), QColor(0x2a, 0x4a, 0x80));
  p.setPen(Qt::white);
  p.drawText(QRect(8, 1, image.width() - 16, bar - 1),
             Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
  p.drawPixmap(1, bar, content);
  p.end();
  return image;
}

bool SaveImage(const QImage& image, const QString& path) {
  bool ok = image.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

bool SaveWithPopup(QWidget* w, QWidget* popup, const QString& path) {
  return SaveImage(Framed(w, popup), path);
}

// The screen with `windows` where they are, bottom first, each with its
// bar above it as a window manager would draw it, cut to the part they
// cover and a margin.
bool SaveDesktop(const QList<QWidget*>& windows, const QString& path) {
  QApplication::processEvents();
  const QRect screen = windows.first()->screen()->geometry();
  const int bar = TitleBarHeight();
  QRect covered;
  for (QWidget* w : windows) covered |= w->geometry().adjusted(-1, -bar, 1, 1);
  covered = covered.adjusted(-40, -40, 40, 40) & screen;
  QImage image(covered.size(), QImage::Format_RGB32);
  image.fill(QColor(0x3c, 0x6e, 0x71));
  QPainter p(&image);
  for (QWidget* w : windows)
    p.drawImage(w->geometry().topLeft() - QPoint(1, bar) - covered.topLeft(),
                Framed(w));
  p.end();
  return SaveImage(image, path);
}

bool Save(QWidget* w, const QString& path) {
  return SaveWithPopup(w, nullptr, path);
}

ConsoleWindow* FindConsole() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgressConsole" && w->isVisible())
      return qobject_cast<ConsoleWindow*>(w);
  return nullptr;
}

bool ShowsHitAnyKey(const ConsoleWindow& w) {
  for (int row = 0; row < orikan::ScreenModel::kRows; ++row)
    if (w.console().screen().RowBytes(row).find("--- Hit any key ---") !=
        std::string::npos)
      return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // As the program does: Qt's dialogs in the locale's language.
  orikan::shell::InstallQtTranslation(QLocale());
  if (argc != 3) {
    std::fprintf(stderr, "usage: orikan_screenshots SESSION_LOG OUTPUT_DIR\n");
    return 2;
  }
  QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  QDir().mkpath(out);

  // A home of its own: the settings, the session log copy and the outputs.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
  // A folder with a Japanese name, so the dialog's caption shows some.
  QDir().mkpath(home.filePath("work/ログ/out"));
  QString log = home.filePath("work/ログ/van.log");
  if (!QFile::copy(QString::fromLocal8Bit(argv[1]), log)) {
    std::fprintf(stderr, "orikan_screenshots: cannot copy %s\n", argv[1]);
    return 1;
  }
  QDir::setCurrent(home.filePath("work"));

  orikan::shell::ShellState state;
  bool ended = false;
  orikan::shell::ShellHooks hooks{
      [&](int) { ended = true; },
      [](const QString& r) { std::fprintf(stderr, "%s\n", qPrintable(r)); }};
  orikan::shell::MainWindow window(
      state,
      {QFile::encodeName(home.filePath("config/orikan/orikan.ini"))
           .toStdString(),
       QFile::encodeName(home.filePath("none.hlp")).toStdString(),
       QFile::encodeName(home.filePath("config/orikan/orikan.SFM"))
           .toStdString()},
      hooks);
  // Away from the screen's corner, so that where the dialogs open shows.
  window.move(240, 160);
  window.show();
  QTest::qWait(200);
  // The main window with its File menu open.
  QMenu* file_menu = window.menuBar()->actions()[0]->menu();
  file_menu->popup(
      window.mapToGlobal(window.menuBar()
                             ->actionGeometry(window.menuBar()->actions()[0])
                             .bottomLeft()));
  QTest::qWait(200);
  bool ok = SaveWithPopup(&window, file_menu, out + "/main-window.png");
  file_menu->hide();

  orikan::shell::testing::WhenModal([&](QWidget* about) {
    QTest::qWait(100);
    ok = Save(about, out + "/about.png") && ok;
    about->findChild<QPushButton*>("control_1")->click();
  });
  window.Command(orikan::shell::kHelpAbout);

  // File Open in the folder of the log, after a change of folder: the
  // columns and every text of Qt's in the locale's language.
  QDir().mkpath(home.filePath("work/ログ/古い記録"));
  {
    QFile big(home.filePath("work/ログ/out/main.log"));
    if (big.open(QIODevice::WriteOnly)) big.write(QByteArray(123456, 'x'));
  }
  state.settings.logfile =
      QFile::encodeName(home.filePath("work/van.log")).toStdString();
  orikan::shell::testing::WhenModal([&](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    dialog->setDirectory(home.filePath("work/ログ"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    const bool listed = QTest::qWaitFor(
        [&] {
          return model->rowCount(model->index(home.filePath("work/ログ"))) >= 3;
        },
        5000);
    QTest::qWait(300);
    ok = listed && Save(dialog, out + "/file-dialog.png") && ok;
    dialog->reject();
  });
  window.Command(orikan::shell::kFileOpen);

  // Option > UTF-8 Copies... with a folder that does not exist: refused
  // where it was typed.
  orikan::shell::testing::WhenModal([&](QWidget* d) {
    auto* dialog = qobject_cast<orikan::shell::FolderDialog*>(d);
    dialog->edit()->setText("utf8コピー");
    dialog->findChild<QDialogButtonBox*>()
        ->button(QDialogButtonBox::Ok)
        ->click();
    QTest::qWait(100);
    ok = Save(dialog, out + "/utf8-folder-dialog.png") && ok;
    dialog->reject();
  });
  window.Command(orikan::shell::kOptionUtf8Dir);

  state.settings.logfile =
      QFile::encodeName(QStringLiteral("ログ/van.log")).toStdString();
  state.settings.check_box = orikan::kListMailIds;
  orikan::shell::testing::WhenModal([&](QWidget* d) {
    auto* dialog = qobject_cast<orikan::shell::RunOptionsDialog*>(d);
    dialog->ControlAs<QLineEdit>(orikan::shell::kOutputPathEdit)
        ->setText("out/");
    QTest::qWait(100);
    ok = Save(dialog, out + "/options-dialog.png") && ok;
    ok = SaveDesktop({&window, dialog}, out + "/options-over-main.png") && ok;
    orikan::shell::testing::WhenModal(
        [&](QWidget* help) {
          QTest::qWait(100);
          ok = Save(help, out + "/options-help.png") && ok;
          help->findChild<QPushButton*>("control_1")->click();
        },
        dialog);
    dialog->findChild<QPushButton*>("control_102")->click();
    orikan::shell::testing::Repeat([&] {
      ConsoleWindow* console = FindConsole();
      if (!console || !ShowsHitAnyKey(*console)) return false;
      QTest::qWait(200);
      ok = Save(console, out + "/console.png") && ok;
      ok =
          SaveDesktop({&window, console}, out + "/console-over-main.png") && ok;
      QTest::keyClick(console, Qt::Key_Space);
      return true;
    });
    dialog->findChild<QPushButton*>("control_1")->click();
  });
  window.Command(orikan::shell::kFileEdit);
  return ok && ended ? 0 : 1;
}
