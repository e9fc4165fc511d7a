// Command-line options of orikan-cli and their parsing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/vars.h"

namespace orikan::cli {

struct Options {
  RunInputs inputs;            // every field but log_file
  std::vector<std::string> logs;  // in the order given; empty when none
  bool no_wait = false;
  bool dry_run = false;  // convert as a run would, write nothing, tell what
  bool help = false;
  bool version = false;
};

// Parse argv. On a usage error returns false and sets *error to a message.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
// The --help text.
const char* UsageText();

}  // namespace orikan::cli
