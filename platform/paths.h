// The program's own files: the settings file and the sub-forum menu list in
// the user's configuration directory, and the installed help file; and the
// default session log. The only place that reads the environment; the
// engine gets these paths as inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orikan {

// The session log read when none is named, among `names` (a directory's
// entries): `wanted` when it is one of them, otherwise the one name that
// differs from it only in the case of ASCII letters (VAN.LOG, as DOS wrote
// it); `wanted` again when no name or more than one does.
std::string ChooseDefaultLog(const std::vector<std::string>& names,
                             std::string_view wanted);
// ChooseDefaultLog over the current directory's entries for "van.log";
// "van.log" when the directory cannot be read.
std::string DefaultSessionLog();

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
