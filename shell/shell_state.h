// ShellState: what the desktop program keeps for its whole life: the
// settings, the run-options record of the options dialog and the dialog's
// results for the run. One object, owned by the application.
#pragma once

#include <cstdint>

#include "engine/core/short_text.h"
#include "shell/settings.h"

namespace orikan::shell {

// The options dialog's record. Its texts are emptied once when the main
// window is created and filled from the settings only while empty, so the
// first opening decides what later openings show.
struct RunOptions {
  ShortText output_path_text;  // control 111
  ShortText today_log_text;    // control 112
  uint16_t flags = 0;          // the check boxes, RunFlags
};

struct ShellState {
  Settings settings;
  RunOptions run_options;
  ShortText run_output_path;  // for the run: may be empty
  ShortText run_today_log;    // for the run: empty means no today's log
};

}  // namespace orikan::shell
