// orikan-cli: one conversion run from the command line, with the console
// shown on the terminal (or written row by row to a pipe).
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/terminal_console.h"
#include "engine/run.h"
#include "orikan_version.h"
#include "platform/env.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  orikan::cli::Options options;
  std::string error;
  if (!orikan::cli::ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "orikan-cli: error: %s\n(see orikan-cli --help)\n",
                 error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(orikan::cli::UsageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(orikan::VersionText("orikan-cli").c_str(), stdout);
    return 0;
  }
  options.inputs.sub_forum_menu_list = orikan::SubForumMenuListPath();

  orikan::TerminalOptions console_options;
  console_options.no_wait = options.no_wait;
  orikan::TerminalConsole console(console_options);
  orikan::Run run(*orikan::DefaultEnv(), console, options.inputs);
  int status = 0;
  std::string report;
  try {
    run.RunConversion();
  } catch (const orikan::RunStop& stop) {
    switch (stop.kind) {
      case orikan::RunStop::kStopped: status = 1; break;
      case orikan::RunStop::kUserAbort:
        // Esc or Ctrl-C, or a signal that asked the program to stop.
        status = console.StopSignal() != 0 ? 128 + console.StopSignal() : 130;
        break;
      case orikan::RunStop::kIoError:
        report = stop.report;
        status = stop.io_code;
        break;
    }
  }
  // The console ends its last line first, so the report is not painted over.
  console.Close();
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}
