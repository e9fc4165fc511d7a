// orikan-cli: one conversion run per session log from the command line,
// with the console shown on the terminal (or written row by row to a pipe).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/options.h"
#include "cli/terminal_console.h"
#include "engine/core/run.h"
#include "orikan_version.h"
#include "platform/dry_run_env.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/std_fds.h"

namespace {

// The exit status of a stopped run.
int ExitStatus(const orikan::RunStop& stop,
               const orikan::TerminalConsole& console) {
  switch (stop.kind) {
    case orikan::RunStop::kStopped: return 1;
    case orikan::RunStop::kUserAbort:
      // Esc or Ctrl-C, or a signal that asked the program to stop.
      return console.StopSignal() != 0 ? 128 + console.StopSignal() : 130;
    case orikan::RunStop::kIoError: return 3;
  }
  return 1;
}

// "orikan-cli: " and the stop's message in UTF-8, for scripts that throw the
// console away; a path in it is its own bytes, as the user typed it.
void ReportStop(const orikan::RunStop& stop) {
  if (stop.kind == orikan::RunStop::kIoError || stop.message.empty()) return;
  std::string text;
  for (const orikan::RunStop::MessagePart& part : stop.message_parts) {
    if (part.native) {
      text += part.bytes;
      continue;
    }
    orikan::sjis::Decoder decoder;
    decoder.Decode(part.bytes, true, &text);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::fprintf(stderr, "orikan-cli: %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard descriptor would otherwise
  // be the number of the first file or pipe opened, and the console would
  // write into it (or read keys from it).
  orikan::OpenClosedStandardDescriptors();
  // Several logs in one call: each run's rings and buffers are freed at its
  // end and made again by the next. Kept by the allocator instead of going
  // back to the system, the next run finds its pages there and does not
  // fault each one in anew (the peak stays that of one run).
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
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
  // No log named: van.log, or the one name that differs from it only in
  // case (VAN.LOG, as DOS wrote it).
  if (options.logs.empty()) options.logs.push_back(orikan::DefaultSessionLog());
  options.inputs.sub_forum_menu_list = orikan::SubForumMenuListPath();
  options.inputs.name_codeset = orikan::LocaleCodeset();

  // A dry run reaches the files through an Env that writes nothing, one
  // for the whole call: each log's run finds the folder as the runs before
  // it would have left it.
  orikan::Env* env = orikan::DefaultEnv();
  std::unique_ptr<orikan::DryRunEnv> dry_run;
  if (options.dry_run) {
    dry_run = std::make_unique<orikan::DryRunEnv>(*env);
    env = dry_run.get();
  }

  orikan::TerminalOptions console_options;
  console_options.no_wait = true;  // only the last run waits
  orikan::TerminalConsole console(console_options);
  int status = 0;
  std::string report;
  bool stopped_to_pipe = false;
  for (size_t i = 0; i < options.logs.size(); ++i) {
    if (i + 1 == options.logs.size()) console.set_no_wait(options.no_wait);
    orikan::RunInputs inputs = options.inputs;
    inputs.log_file = options.logs[i];
    inputs.log_number = static_cast<int>(i + 1);
    inputs.log_count = static_cast<int>(options.logs.size());
    // Today's log holds every line of the call: made by the first run.
    inputs.append_today_log = i > 0;
    if (dry_run) {
      dry_run->BeginRun();  // the table tells this run's changes
      inputs.dry_run = dry_run.get();
    }
    // A fresh run per log, exactly as a call of its own.
    orikan::Run run(*env, console, std::move(inputs));
    try {
      run.RunConversion();
    } catch (const orikan::RunStop& stop) {
      status = ExitStatus(stop, console);
      report = stop.report;
      if (i + 1 < options.logs.size()) {
        // The wait a stop owes the user, held back while later logs were
        // still to come.
        console.set_no_wait(options.no_wait);
        console.WaitKey();
      }
      console.Close();  // its last line ends before anything on stderr
      if (!isatty(STDOUT_FILENO)) ReportStop(stop);
      stopped_to_pipe = true;
      break;
    }
    // A signal that came after a completed run still ends the call there.
    if (console.StopRequested() && i + 1 < options.logs.size()) {
      status = 128 + console.StopSignal();
      break;
    }
  }
  if (!stopped_to_pipe) console.Close();
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}
