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

// The help file "orikan.hlp": <directory of the executable>/../share/orikan/,
// where an installed or unpacked tree keeps it wherever its prefix was
// moved to, and where the build puts a copy for the programs it builds.
// No path of the build machine is used. The file may not exist.
std::string HelpFilePath();

}  // namespace orikan
