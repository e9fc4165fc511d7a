// The program's own files: the settings file and the sub-forum menu list in
// the user's configuration directory, and the installed help file. The only
// place that reads the environment; the engine gets these paths as inputs.
#pragma once

#include <string>

namespace orikan {

// ${XDG_CONFIG_HOME}/orikan/ when XDG_CONFIG_HOME is an absolute path,
// otherwise $HOME/.config/orikan/ (HOME from the password database when
// unset). Always ends in '/'. The directory may not exist yet.
std::string ConfigDir();

// Create ConfigDir() and any missing parents (mode 0700), for the first
// write into it. True when it is a directory afterwards.
bool EnsureConfigDir();

// ConfigDir() + "orikan.ini".
std::string SettingsFilePath();
// ConfigDir() + "orikan.SFM".
std::string SubForumMenuListPath();

// The help file "orikan.hlp", looked for in this order and returned from the
// first place that has it:
//   1. <directory of the executable>/../share/orikan/ (an installed tree,
//      wherever its prefix was moved to);
//   2. the data directory of the configured install prefix
//      (ORIKAN_DATA_DIR, set by the build);
//   3. the source tree's resources/ (ORIKAN_SOURCE_RESOURCES, set by the
//      build), so a program run from its build tree finds it too.
// When none has it, the path of place 2 (or 1 without a build setting), so a
// message can name where it belongs.
std::string HelpFilePath();

}  // namespace orikan
