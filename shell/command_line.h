// The command line of orikan: "orikan [FILE]", --help and --version. Read
// before the window system is reached, so that --help and --version answer
// without a display.
#pragma once

#include <string>

namespace orikan::shell {

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kUsageError };
  Action action = kRun;
  std::string file;   // the session log to open, as given; empty: none
  std::string error;  // for kUsageError
};

// Parse the arguments left after Qt took its own (-platform and the like).
// A lone "-" or anything after "--" is a file name.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The --help text.
const char* UsageText();

}  // namespace orikan::shell
