#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace orikan {

namespace {

constexpr std::string_view kProgramDir = "orikan/";
constexpr std::string_view kHelpFileName = "orikan.hlp";

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // No HOME: the password database, as a login shell would have set it.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return ".";
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Directory of the running executable, ending in '/'; "" when unknown.
std::string ExecutableDir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf)) return "";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  path.resize(slash + 1);
  return path;
}

// Whether `a` and `b` differ at most in the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string ChooseDefaultLog(const std::vector<std::string>& names,
                             std::string_view wanted) {
  const std::string* found = nullptr;
  for (const std::string& name : names) {
    if (name == wanted) return name;
    if (!SameIgnoringCase(name, wanted)) continue;
    // Two spellings: no guess which one was meant.
    if (found != nullptr) return std::string(wanted);
    found = &name;
  }
  return found != nullptr ? *found : std::string(wanted);
}

std::string DefaultSessionLog() {
  constexpr std::string_view kDefaultLog = "van.log";
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return std::string(kDefaultLog);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    names.emplace_back(entry->d_name);
  ::closedir(dir);
  return ChooseDefaultLog(names, kDefaultLog);
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base
  // directory rules say.
  std::string base = (xdg != nullptr && xdg[0] == '/')
                         ? std::string(xdg)
                         : WithSlash(HomeDir()) + ".config";
  return WithSlash(std::move(base)) + std::string(kProgramDir);
}

bool EnsureConfigDir() {
  const std::string dir = ConfigDir();
  // Create each missing component in turn, from the top.
  for (size_t pos = dir.find('/', 1); pos != std::string::npos;
       pos = dir.find('/', pos + 1)) {
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(dir);
}

std::string SettingsFilePath() { return ConfigDir() + "orikan.ini"; }

std::string SubForumMenuListPath() { return ConfigDir() + "orikan.SFM"; }

std::string HelpFilePath() {
  // Without a known program folder, the current one stands in for it.
  std::string exe_dir = ExecutableDir();
  if (exe_dir.empty()) exe_dir = "./";
  return exe_dir + "../share/orikan/" + std::string(kHelpFileName);
}

}  // namespace orikan
