// orikan: the desktop application. Builds the main window over the program's
// files and runs the event loop; the window ends the program.
#include <QApplication>

#include "platform/paths.h"
#include "shell/main_window.h"
#include "shell/resource_data.h"
#include "shell/shell_state.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("orikan");
  QApplication::setDesktopFileName("orikan");
  QApplication::setWindowIcon(orikan::shell::LoadIcon("ORIKANICON"));

  orikan::shell::ShellState state;
  orikan::shell::MainWindow window(
      state,
      {orikan::SettingsFilePath(), orikan::HelpFilePath(),
       orikan::SubForumMenuListPath()},
      orikan::shell::DefaultHooks());
  if (window.ended()) return window.exit_code();  // the settings failed
  window.show();
  return app.exec();
}
