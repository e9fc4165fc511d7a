// orikan: the desktop application. Answers --help and --version without a
// window; otherwise builds the main window over the program's files, opens
// the session log given on the command line and runs the event loop; the
// window ends the program.
#include <QApplication>
#include <QFile>
#include <cstdio>

#include "orikan_version.h"
#include "platform/paths.h"
#include "platform/std_fds.h"
#include "shell/command_line.h"
#include "shell/main_window.h"
#include "shell/resource_data.h"
#include "shell/shell_state.h"
#include "shell/stop_signals.h"
#include "shell/translations.h"

namespace {

// The exit status of a usage error.
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened, so none of them (the signal pipe among them)
  // takes the number of a closed standard descriptor.
  orikan::OpenClosedStandardDescriptors();
  // --help and --version first: they need no display.
  orikan::shell::CommandLine early = orikan::shell::ParseCommandLine(argc, argv);
  if (early.action == orikan::shell::CommandLine::kHelp) {
    std::fputs(orikan::shell::UsageText(), stdout);
    return 0;
  }
  if (early.action == orikan::shell::CommandLine::kVersion) {
    std::fputs(orikan::VersionText("orikan").c_str(), stdout);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("orikan");
  QApplication::setApplicationVersion(orikan::kVersion);
  QApplication::setDesktopFileName("orikan");
  QApplication::setWindowIcon(
      orikan::shell::LoadIcon(orikan::shell::kProgramIcon));
  // Qt's dialogs in the user's language (nothing changes without one).
  orikan::shell::InstallQtTranslation(QLocale());
  // What is left once Qt has taken its own options.
  orikan::shell::CommandLine line = orikan::shell::ParseCommandLine(argc, argv);
  if (line.action == orikan::shell::CommandLine::kUsageError) {
    std::fprintf(stderr, "orikan: error: %s\n(see orikan --help)\n",
                 line.error.c_str());
    return kUsageError;
  }

  orikan::shell::ShellState state;
  orikan::shell::MainWindow window(
      state,
      {orikan::SettingsFilePath(), orikan::HelpFilePath(),
       orikan::SubForumMenuListPath()},
      orikan::shell::DefaultHooks());
  if (window.ended()) return window.exit_code();  // the settings failed
  window.show();
  if (!line.file.empty())
    window.OpenLogfileWhenShown(QFile::decodeName(line.file.c_str()));
  // SIGTERM or SIGHUP: a run stops as for Ctrl-C and the window then ends
  // the program; with no run under way the program quits at once.
  orikan::shell::StopSignals stop_signals;
  QObject::connect(&stop_signals, &orikan::shell::StopSignals::Arrived, &app,
                   [&window] {
                     if (!window.running()) QApplication::exit(0);
                   });
  const int status = app.exec();
  const int signal = orikan::shell::StopSignals::Received();
  return signal != 0 ? 128 + signal : status;
}
