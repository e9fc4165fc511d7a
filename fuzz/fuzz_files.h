// The fuzz targets' files: what an input writes into its folder and what a
// run left there.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace orikan::fuzz {

// Every file of a folder, by name.
using Files = std::map<std::string, std::string>;

inline void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

inline bool Get(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

// `dir` ends in a slash.
inline Files Snapshot(const std::string& dir) {
  Files files;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string bytes;
    if (Get(dir + name, &bytes)) files[name] = bytes;
  }
  ::closedir(d);
  return files;
}

// Separator lines carry the log's time to the minute: every run of an
// input sees the same one, whenever it happens.
inline void SetLogTime(const std::string& path) {
  const struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
}

}  // namespace orikan::fuzz
