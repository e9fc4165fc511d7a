// MainWindow: the program's only long-lived window, "ORIKAN for Windows",
// with menu 100 and the accelerator table "ACCEL". It reads the settings as
// it is created, runs the commands of the menu and starts the one run of a
// program start; a completed run saves the settings, and every run ends the
// program.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/vars.h"
#include "shell/resource_data.h"
#include "shell/shell_state.h"
#include "shell/translations.h"

namespace orikan::shell {

class QtConsole;

// Command ids of menu 100.
enum Command : int {
  kFileOpen = 101,
  kFileExit = 102,
  kFileEdit = 103,
  kOptionOutputPath = 201,
  kOptionTodayLog = 202,
  kOptionUtf8Dir = 203,
  kOptionHtmlDir = 204,
  kHelpContents = 301,
  kHelpAbout = 302,
};

// The files of the program, passed in so that tests can place them.
struct ShellPaths {
  std::string settings_file;
  std::string help_file;
  std::string sub_forum_menu_list;
};

// What ending the program and the run-time I/O error report do. The
// defaults quit the event loop and show the report in a message box and on
// standard error; tests record instead.
struct ShellHooks {
  std::function<void(int exit_code)> end_program;
  std::function<void(const QString& report)> report_io_error;
};
ShellHooks DefaultHooks();

// The inputs of the run from the settings and the options dialog's results:
// relative names (output path, today's log, the UTF-8 copies' and the HTML
// archive's folders) are the session log's neighbours, wherever the program
// was started.
RunInputs RunInputsFor(const ShellState& state,
                       const std::string& sub_forum_menu_list);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Create the window: menu, accelerators, size 500 x 200, icon; read the
  // settings (a failure there ends the program through the hooks: see
  // ended()); empty the run-options texts.
  MainWindow(ShellState& state, ShellPaths paths, ShellHooks hooks);
  ~MainWindow() override;

  // Carry out command `id` as the menu does. Ignored during a run.
  void Command(int id);
  // Take `path` (made absolute against the current directory) as the
  // session log and run File Edit, as File Open does after its dialog.
  // Ignored during a run.
  void OpenLogfile(const QString& path);
  // OpenLogfile once the window is on the screen, so that the options
  // dialog finds it where the window system has put it.
  void OpenLogfileWhenShown(const QString& path);

  // The menu item of command `id`, or null.
  QAction* ActionFor(int id) const;
  // The command an accelerator of "ACCEL" sends for this key, or 0.
  int AcceleratorCommand(int qt_key, Qt::KeyboardModifiers modifiers) const;
  bool running() const { return running_; }
  // Whether the program has been ended (and with which code).
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }
  // The help window, once Help Contents has opened it.
  QTextBrowser* help_window() const { return help_window_; }

 signals:
  // Command `id` is about to be carried out.
  void CommandStarted(int id);

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenu();
  void CreateAccelerators();
  void ReadSettings();

  void FileOpen();
  void FileEdit();
  void OptionInput(const QString& caption, const QString& prompt,
                   ShortText& value);
  void OptionFolder(const QString& caption, const QString& prompt,
                    ShortText& value);
  void HelpContents();
  void HelpAbout();
  // Take `path` as the session log; false (and a message) when it has no
  // native form of at most 255 bytes.
  bool SetLogfile(const QString& path);
  // Raise and activate the console of the run.
  void BringConsoleToFront();

  void StartRun();
  bool SaveOrReport(const Settings& settings);
  void EndProgram(int exit_code);

  ShellState& state_;
  ShellPaths paths_;
  ShellHooks hooks_;
  std::map<int, QAction*> actions_;
  std::vector<Accelerator> accelerators_;
  FixedDialogTexts fixed_texts_;
  QPointer<QTextBrowser> help_window_;
  QString pending_open_;  // the file OpenLogfileWhenShown waits to open
  QtConsole* console_ = nullptr;  // during a run
  bool running_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace orikan::shell
