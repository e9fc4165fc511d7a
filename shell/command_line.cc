/*
 * Walks the arguments once, from index 1, and reduces them to one action and at most one file
 * name. Help, version and errors return at once, so the first of them decides and later arguments
 * are not looked at.
 */
#include "shell/command_line.h"

#include <string_view>

namespace orikan::shell {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool options_done = false;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Only the first "--" is the marker; a second one is taken as the file name.
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "-h" || arg == "--help") {
        line.action = CommandLine::kHelp;
        return line;
      }
      if (arg == "-V" || arg == "--version") {
        line.action = CommandLine::kVersion;
        return line;
      }
      line.action = CommandLine::kUsageError;
      line.error = "unknown option " + std::string(arg);
      return line;
    }
    // Names are counted instead of testing line.file, because an empty argument is also a name: ""
    // followed by a.log is refused as two.
    if (++files > 1) {
      line.action = CommandLine::kUsageError;
      line.error = "unexpected argument " + std::string(arg);
      return line;
    }
    line.file = std::string(arg);
  }
  return line;
}

const char* UsageText() {
  return "Usage: orikan [OPTIONS] [FILE]\n"
         "The desktop program: rewrite a captured PC-VAN session log\n"
         "(Shift-JIS) into per-service files, after confirming the run's\n"
         "options in a dialog. With FILE, that session log is opened at\n"
         "once, as File Open does. Relative output paths are taken from the\n"
         "session log's folder.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Qt's own options (-platform, -display and the like) are accepted.\n"
         "Settings: ${XDG_CONFIG_HOME:-~/.config}/orikan/orikan.ini\n";
}

}  // namespace orikan::shell
