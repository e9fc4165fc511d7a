#include "shell/settings.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/io/text_file.h"

namespace orikan::shell {

namespace {

constexpr int kFlagCount = 6;

// The settings file is small text a user may also have written with any
// editor: CR LF, CR or LF ends a line.
class SettingsLines {
 public:
  // Text ends at a Ctrl-Z, as in every text file the program reads.
  explicit SettingsLines(std::string bytes) : bytes_(std::move(bytes)) {
    bytes_.resize(std::min(bytes_.size(), bytes_.find('\x1a')));
  }
  // The next line without its end; empty at the end of the file.
  std::string_view Next() {
    const size_t start = pos_;
    const size_t end = bytes_.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      pos_ = bytes_.size();
      return std::string_view(bytes_).substr(start);
    }
    pos_ = end + 1;
    if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')
      ++pos_;
    return std::string_view(bytes_).substr(start, end - start);
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

// The value of one settings line: the bytes after its first "=" (at most
// 255 of them), or its first 255 bytes when it holds no "=".
ShortText ValueOf(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals != std::string_view::npos) line.remove_prefix(equals + 1);
  ShortText value;
  value.Append(line);  // cut at 255 bytes
  return value;
}

// The whole file, up to a bound no settings file comes near; false when it
// cannot be opened.
bool ReadSmallFile(Env& env, std::string_view path, std::string* bytes) {
  int error = 0;
  std::unique_ptr<File> file = env.Open(path, OpenMode::kRead, &error);
  if (!file) return false;
  constexpr size_t kMaxBytes = 1 << 16;
  char buf[4096];
  long n;
  while (bytes->size() < kMaxBytes && (n = file->Read(buf, sizeof buf)) > 0)
    bytes->append(buf, static_cast<size_t>(n));
  file->Close();
  return true;
}

// Create the settings file's folder, and any missing parents, for the
// user alone when it does not exist yet. A failure shows itself when the
// file is written.
void MakeParentDirectory(std::string_view path) {
  namespace fs = std::filesystem;
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code ignored;
  fs::path part;
  for (const fs::path& component : parent) {
    part /= component;
    if (fs::exists(part, ignored)) continue;
    if (!fs::create_directory(part, ignored)) return;
    fs::permissions(part, fs::perms::owner_all, ignored);
  }
}

}  // namespace

ShortText CheckBoxDigits(uint16_t flags) {
  ShortText digits;
  for (int bit = 0; bit < kFlagCount; ++bit)
    digits.Append((flags & (1u << bit)) ? "1" : "0");
  return digits;
}

Settings LoadSettings(Env& env, std::string_view path) {
  std::string bytes;
  if (!ReadSmallFile(env, path, &bytes)) {
    Settings defaults;
    SaveSettings(env, path, defaults);
    return defaults;
  }
  SettingsLines lines(std::move(bytes));
  Settings settings;
  lines.Next();  // the section line
  settings.logfile = ValueOf(lines.Next());
  settings.output_path = ValueOf(lines.Next());
  settings.today_log = ValueOf(lines.Next());
  ShortText digits = ValueOf(lines.Next());
  settings.utf8_dir = ValueOf(lines.Next());
  settings.html_dir = ValueOf(lines.Next());
  settings.check_box = 0;
  for (int p = 1; p <= kFlagCount; ++p) {
    // Any character but "0" sets the flag; a missing position is "0".
    if (p <= digits.size() && digits.At(p) != '0')
      settings.check_box |= static_cast<uint16_t>(1u << (p - 1));
  }
  return settings;
}

void SaveSettings(Env& env, std::string_view path, const Settings& settings) {
  MakeParentDirectory(path);
  TextFile file;
  // Not tested here: writing to a file that did not open fails with the
  // run-time I/O error.
  file.Open(env, path, OpenMode::kCreate);
  file.WriteLine(kSettingsSection);
  file.Write("Logfile=");
  file.WriteLine(settings.logfile);
  file.Write("OutputPath=");
  file.WriteLine(settings.output_path);
  file.Write("TodayLog=");
  file.WriteLine(settings.today_log);
  file.Write("CheckBox=");
  file.WriteLine(CheckBoxDigits(settings.check_box));
  // The sixth line keeps its place when only the seventh has a value.
  if (!settings.utf8_dir.empty() || !settings.html_dir.empty()) {
    file.Write("Utf8Dir=");
    file.WriteLine(settings.utf8_dir);
  }
  if (!settings.html_dir.empty()) {
    file.Write("HtmlDir=");
    file.WriteLine(settings.html_dir);
  }
  file.Close();
}

}  // namespace orikan::shell
