#include "shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <cstring>
#include <iostream>

#include "engine/core/run.h"
#include "engine/io/text_file.h"
#include "shell/folder_dialog.h"
#include "shell/native_names.h"
#include "shell/qt_console.h"
#include "shell/run_options_dialog.h"
#include "shell/settings.h"
#include "shell/template_dialog.h"

namespace orikan::shell {

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 200;
constexpr int kTextLimit = 255;  // the one-line input's 256-byte buffer
constexpr QSize kHelpWindowSize(640, 560);
// Room for the file dialog's columns at their widest (sizes, types, dates
// in Japanese as in English) beside the places and the names.
constexpr QSize kOpenDialogSize(760, 460);
// How long a window that is shown waits for the window system to put it on
// the screen before a file given at start is opened anyway.
constexpr int kExposeWaitMs = 2000;

// The error box's text: the report as the console shows it and, for the
// person reading it, the file's name and the system's reason below.
QString IoMessage(const std::string& report, const std::string& file,
                  int os_error) {
  QString text = QString::fromLatin1(report.c_str());
  QString detail = file.empty() ? QString() : ShownName(file);
  if (os_error != 0) {
    if (!detail.isEmpty()) detail += QStringLiteral(": ");
    detail += QString::fromLocal8Bit(std::strerror(os_error));
  }
  // With both parts known, the added line reads like "van.log: No such file or directory"; with
  // neither, the report stands alone.
  if (!detail.isEmpty()) text += '\n' + detail;
  return text;
}

QString IoMessage(const IoFailure& failure) {
  return IoMessage(IoFailureReport(failure), failure.file, failure.os_error);
}

// The button texts of a standard dialog's template (ids 1 and 2).
QString TemplateButton(const QString& name, int id) {
  std::optional<DialogTemplate> tmpl = LoadDialogTemplate(name);
  const ControlTemplate* c = tmpl ? tmpl->Control(id) : nullptr;
  return c ? c->text : QString();
}

// A message box as the templates' dialogs are: caption, system menu and
// close box only.
void ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                 const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.setWindowFlags(DialogFlags());
  box.exec();
}

// The file dialog's columns, each as wide as its widest text shown, once
// a folder's listing is in.
void FitColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>();
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!view || !model) return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
    QTimer::singleShot(0, view, [view] {
      if (!view->model()) return;
      for (int column = 1; column < view->model()->columnCount(); ++column)
        view->resizeColumnToContents(column);
    });
  });
}

}  // namespace

ShellHooks DefaultHooks() {
  ShellHooks hooks;
  hooks.end_program = [](int code) { QCoreApplication::exit(code); };
  hooks.report_io_error = [](const QString& report) {
    std::cerr << report.toStdString() << '\n';
    ShowMessage(nullptr, QMessageBox::Critical, LoadString("app_name"), report);
  };
  return hooks;
}

RunInputs RunInputsFor(const ShellState& state,
                       const std::string& sub_forum_menu_list) {
  const Settings& settings = state.settings;
  RunInputs inputs;
  inputs.log_file = std::string(settings.logfile.view());
  inputs.output_path = BesideLog(inputs.log_file, state.run_output_path.view());
  if (!state.run_today_log.empty())
    inputs.today_log = BesideLog(inputs.log_file, state.run_today_log.view());
  inputs.flags = settings.check_box;
  inputs.sub_forum_menu_list = sub_forum_menu_list;
  // inputs.name_codeset stays UTF-8: Qt reads native names as UTF-8 on
  // Unix (QFile::decodeName, as ShownName does), so the console names a
  // file as the dialogs do.
  if (!settings.utf8_dir.empty())
    inputs.utf8_dir = BesideLog(inputs.log_file, settings.utf8_dir.view());
  if (!settings.html_dir.empty())
    inputs.html_dir = BesideLog(inputs.log_file, settings.html_dir.view());
  return inputs;
}

MainWindow::MainWindow(ShellState& state, ShellPaths paths, ShellHooks hooks)
    : state_(state),
      paths_(std::move(paths)),
      hooks_(std::move(hooks)),
      fixed_texts_(TemplateButton(kOpenDialog, 1), nullptr) {
  setWindowTitle(LoadString("main_caption"));
  setWindowIcon(LoadIcon(kProgramIcon));
  CreateMenu();
  CreateAccelerators();
  resize(kWidth, kHeight);
  setAcceptDrops(true);
  ReadSettings();
  state_.run_options.output_path_text.Clear();
  state_.run_options.today_log_text.Clear();
}

// The filter sits on the application object, so it is taken off before the members it reads are
// destroyed.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::CreateMenu() {
  MenuResource menu = LoadMenuResource(kMainMenu);
  for (const MenuPopup& popup : menu.popups) {
    QMenu* m = menuBar()->addMenu(popup.text);
    for (const MenuItem& item : popup.items) {
      if (item.separator) {
        m->addSeparator();
        continue;
      }
      QAction* action = m->addAction(item.text);
      action->setData(item.id);
      int id = item.id;
      // The id is captured by value, so the handler does not depend on the local menu resource,
      // which is gone when CreateMenu returns.
      connect(action, &QAction::triggered, this, [this, id] { Command(id); });
      actions_[id] = action;
    }
  }
}

void MainWindow::CreateAccelerators() {
  accelerators_ = LoadAccelerators(kAccelerators);
  // Seen before the shortcut map, so that an accelerator wins over a menu
  // title's mnemonic (Alt+O opens a file, as on the system the table is
  // from, not the Option menu).
  qApp->installEventFilter(this);
}

void MainWindow::ReadSettings() {
  try {
    // If loading throws, the assignment does not happen and state_.settings keeps its earlier
    // contents.
    state_.settings = LoadSettings(*DefaultEnv(), paths_.settings_file);
  } catch (const IoFailure& failure) {
    hooks_.report_io_error(IoMessage(failure));
    EndProgram(failure.code);
  }
}

int MainWindow::AcceleratorCommand(int qt_key,
                                   Qt::KeyboardModifiers modifiers) const {
  // The rest must match exactly, so Alt+Shift+O does not count as Alt+O; only the keypad flag is
  // disregarded.
  modifiers &= ~Qt::KeypadModifier;
  for (const Accelerator& a : accelerators_) {
    Qt::KeyboardModifiers wanted = a.alt ? Qt::AltModifier : Qt::NoModifier;
    QChar lower = a.key.toLower();
    // A lower-case letter: its key without Shift.
    if (modifiers == wanted && lower.isLetter() && lower.unicode() < 0x80 &&
        qt_key == Qt::Key_A + (lower.unicode() - 'a'))
      return a.id;
  }
  // 0 means no match, so no accelerator can use 0 as its command id.
  return 0;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose &&
      !pending_open_.isNull() && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] {
      const QString path = pending_open_;
      pending_open_ = QString();
      if (!path.isNull()) OpenLogfile(path);
    });
    return false;
  }
  if (event->type() != QEvent::ShortcutOverride &&
      event->type() != QEvent::KeyPress)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this || running_ || ended_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  int id = AcceleratorCommand(key->key(), key->modifiers());
  if (id == 0) return false;
  event->accept();
  if (event->type() == QEvent::KeyPress)
    QMetaObject::invokeMethod(
        this, [this, id] { Command(id); }, Qt::QueuedConnection);
  return true;
}

QAction* MainWindow::ActionFor(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::Command(int id) {
  if (running_ || ended_) return;
  emit CommandStarted(id);
  switch (id) {
    case kFileOpen:
      FileOpen();
      break;
    case kFileEdit:
      FileEdit();
      break;
    case kFileExit:
      close();
      break;
    case kOptionOutputPath:
      OptionInput(LoadString("output_path_caption"),
                  LoadString("output_path_prompt"),
                  state_.settings.output_path);
      break;
    case kOptionTodayLog:
      OptionInput(LoadString("today_log_caption"),
                  LoadString("today_log_prompt"), state_.settings.today_log);
      break;
    case kOptionUtf8Dir:
      OptionFolder(LoadString("utf8_dir_caption"),
                   LoadString("utf8_dir_prompt"), state_.settings.utf8_dir);
      break;
    case kOptionHtmlDir:
      OptionFolder(LoadString("html_dir_caption"),
                   LoadString("html_dir_prompt"), state_.settings.html_dir);
      break;
    case kHelpContents:
      HelpContents();
      break;
    case kHelpAbout:
      HelpAbout();
      break;
    default:
      break;
  }
}

bool MainWindow::SetLogfile(const QString& path) {
  const std::string bytes = NativeName(path);
  if (!HasNativeForm(path) ||
      bytes.size() > static_cast<size_t>(ShortText::kMax)) {
    ShowMessage(this, QMessageBox::Warning, LoadString("bad_file_name_caption"),
                LoadString("bad_file_name_text"));
    return false;
  }
  state_.settings.logfile = bytes;
  return true;
}

void MainWindow::OpenLogfile(const QString& path) {
  if (running_ || ended_) return;
  // Made absolute here, so the stored name does not depend on the current directory later on.
  if (SetLogfile(QFileInfo(path).absoluteFilePath())) Command(kFileEdit);
}

void MainWindow::OpenLogfileWhenShown(const QString& path) {
  if (!windowHandle()) (void)winId();  // the native window, to watch
  QWindow* handle = windowHandle();
  if (!handle || handle->isExposed()) {
    QTimer::singleShot(0, this, [this, path] { OpenLogfile(path); });
    return;
  }
  pending_open_ = path;
  handle->installEventFilter(this);
  // A window that is never exposed (started minimized) opens it anyway.
  QTimer::singleShot(kExposeWaitMs, this, [this] {
    if (pending_open_.isNull()) return;
    if (windowHandle()) windowHandle()->removeEventFilter(this);
    const QString file = pending_open_;
    pending_open_ = QString();
    OpenLogfile(file);
  });
}

void MainWindow::FileOpen() {
  QFileDialog dialog(this);
  dialog.setWindowFlags(DialogFlags());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  std::optional<DialogTemplate> open_template = LoadDialogTemplate(kOpenDialog);
  if (open_template) dialog.setWindowTitle(open_template->caption);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);  // remakes the buttons
  dialog.setLabelText(QFileDialog::Accept, TemplateButton(kOpenDialog, 1));
  dialog.setLabelText(QFileDialog::Reject, TemplateButton(kOpenDialog, 2));
  // "All files" in Qt's own words, so it speaks the dialog's language.
  dialog.setNameFilters(
      {LoadString("open_pattern"),
       QCoreApplication::translate(
           "QFileDialog", LoadString("open_all_files").toUtf8().constData())});
  // The pattern matches names in any case (VAN.LOG too).
  dialog.setFilter((dialog.filter() & ~QDir::CaseSensitive) | QDir::AllDirs);
  QFileInfo current(ShownName(state_.settings.logfile));
  dialog.setDirectory(current.absoluteDir().exists() ? current.absolutePath()
                                                     : QDir::currentPath());
  dialog.resize(dialog.size().expandedTo(kOpenDialogSize));
  FitColumns(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !SetLogfile(QDir::toNativeSeparators(chosen[0])))
    return;
  Command(kFileEdit);
}

void MainWindow::FileEdit() {
  const uint16_t remembered_flags = state_.settings.check_box;
  RunOptionsDialog dialog(state_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A run that stops ends the program without saving: what the commands
  // set (the session log, the Option values) is saved now, so nothing that
  // was typed is lost; the flags of this run are remembered only when it
  // completes.
  Settings before_run = state_.settings;
  before_run.check_box = remembered_flags;
  if (!SaveOrReport(before_run)) return;
  StartRun();
}

void MainWindow::OptionInput(const QString& caption, const QString& prompt,
                             ShortText& value) {
  QInputDialog dialog(this);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setWindowFlags(DialogFlags());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(ShownName(value));
  dialog.setOkButtonText(TemplateButton(kInputDialog, 1));
  dialog.setCancelButtonText(TemplateButton(kInputDialog, 2));
  if (auto* edit = dialog.findChild<QLineEdit*>())
    edit->setValidator(new NativeNameValidator(kTextLimit, &dialog));
  if (dialog.exec() != QDialog::Accepted) return;  // the value stays
  if (HasNativeForm(dialog.textValue()))
    value = NativeName(dialog.textValue());
}

void MainWindow::OptionFolder(const QString& caption, const QString& prompt,
                              ShortText& value) {
  FolderDialog dialog(caption, prompt, value,
                      std::string(state_.settings.logfile.view()), this);
  if (dialog.exec() != QDialog::Accepted) return;  // the value stays
  value = dialog.Value();
}

void MainWindow::HelpContents() {
  QFile file(QString::fromStdString(paths_.help_file));
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMessage(this, QMessageBox::Warning, LoadString("help_missing_caption"),
                LoadString("help_missing_text"));
    return;
  }
  if (!help_window_) {
    help_window_ = new QTextBrowser(this);
    help_window_->setWindowFlags(Qt::Window);
    help_window_->setAttribute(Qt::WA_DeleteOnClose);
    help_window_->setObjectName("HelpWindow");
    help_window_->setWindowTitle(LoadString("help_window_caption"));
    help_window_->setWindowIcon(windowIcon());
    help_window_->resize(kHelpWindowSize);
  }
  help_window_->setSearchPaths({QFileInfo(file).absolutePath()});
  help_window_->setHtml(QString::fromUtf8(file.readAll()));
  help_window_->show();
  help_window_->raise();
}

void MainWindow::HelpAbout() {
  std::optional<DialogTemplate> about = LoadDialogTemplate(kAboutDialog);
  if (!about) return;
  TemplateDialog dialog(*about, this);
  dialog.exec();
}

void MainWindow::StartRun() {
  running_ = true;
  setEnabled(false);  // no command, and so no second run, during the run
  if (help_window_) help_window_->close();
  RunInputs inputs = RunInputsFor(state_, paths_.sub_forum_menu_list);

  QtConsole console;
  console.window().setObjectName("ProgressConsole");
  console.window().setWindowIcon(windowIcon());
  console.PlaceOver(this);
  console_ = &console;
  bool completed = false;
  int exit_code = 0;
  try {
    Run run(*DefaultEnv(), console, std::move(inputs));
    run.RunConversion();
    completed = true;
  } catch (const RunStop& stop) {
    // A stop has had its key already; only the I/O error report ends the
    // program with a code of its own.
    if (stop.kind == RunStop::kIoError) {
      exit_code = stop.io_code;
      hooks_.report_io_error(
          IoMessage(stop.report, stop.io_file, stop.io_os_error));
    }
  }
  console_ = nullptr;
  if (completed && !SaveOrReport(state_.settings)) {
    console.Close();
    return;
  }
  console.Close();
  EndProgram(exit_code);
}

bool MainWindow::SaveOrReport(const Settings& settings) {
  try {
    SaveSettings(*DefaultEnv(), paths_.settings_file, settings);
    return true;
  } catch (const IoFailure& failure) {
    hooks_.report_io_error(IoMessage(failure));
    EndProgram(failure.code);
    return false;
  }
}

void MainWindow::EndProgram(int exit_code) {
  // The first call decides the exit code; later ones do nothing. ended_ is set before the window
  // is hidden and the hook runs, so whatever these trigger already finds the program ended.
  if (ended_) return;
  ended_ = true;
  exit_code_ = exit_code;
  hide();
  hooks_.end_program(exit_code);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (ended_) {
    event->accept();
    return;
  }
  if (running_) {
    // The run owns the program now; closing asks it to stop, like Esc. The
    // console stays in front, where its "Hit any key" waits (see
    // changeEvent for the window manager's raise after the request).
    event->ignore();
    if (console_) {
      console_->PushKey(kKeyEsc);
      BringConsoleToFront();
    }
    return;
  }
  if (SaveOrReport(state_.settings)) EndProgram(0);
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  // The zero timer below lets this activation finish before the console is raised over the window.
  QMainWindow::changeEvent(event);
  // This window is disabled during a run and takes no key: when the window
  // manager activates it (after a click on its close box, for example), the
  // console, which waits for the keys, goes back in front.
  if (event->type() == QEvent::ActivationChange && running_ &&
      isActiveWindow() && console_)
    QTimer::singleShot(0, this, [this] { BringConsoleToFront(); });
}

void MainWindow::BringConsoleToFront() {
  // Tested again because changeEvent's timer can fire after the run has cleared the pointer.
  if (!console_) return;
  QWidget& console = console_->window();
  console.raise();
  console.activateWindow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Just one local file is accepted; several files or a web address are refused while still being
  // dragged.
  if (!running_ && !ended_ && mime->hasUrls() && mime->urls().size() == 1 &&
      mime->urls()[0].isLocalFile())
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QList<QUrl> urls = event->mimeData()->urls();
  if (running_ || ended_ || urls.size() != 1 || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  // Copied out now, since the event and its data are gone when the queued call runs. Queueing also
  // lets the drop finish before the options dialog opens.
  QString path = urls[0].toLocalFile();
  // Like File Open: the dropped file becomes the session log, then Edit.
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        // The state is checked again, as another command may have started a run in between.
        if (!running_ && !ended_ && SetLogfile(path)) Command(kFileEdit);
      },
      Qt::QueuedConnection);
}

}  // namespace orikan::shell
