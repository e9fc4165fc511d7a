#include "shell/settings.h"

#include <filesystem>
#include <system_error>

#include "engine/text_file.h"

namespace orikan::shell {

namespace {

constexpr int kFlagCount = 6;

// The value of one settings line: the bytes after its first "=" (at most
// 255 of them), or its first 255 bytes when it holds no "=". The rest of the
// line and its end are consumed. At the end of the file the value is empty.
ShortText ReadValue(TextFile& file) {
  ShortText head;
  ShortText value;
  bool seen_equals = false;
  char piece_bytes[256];
  while (!file.AtLineEnd()) {
    int n = file.ReadPiece(piece_bytes, sizeof piece_bytes);
    std::string_view piece(piece_bytes, static_cast<size_t>(n));
    if (!seen_equals) {
      size_t equals = piece.find('=');
      if (equals == std::string_view::npos) {
        head.Append(piece);
        continue;
      }
      seen_equals = true;
      piece.remove_prefix(equals + 1);
    }
    value.Append(piece);  // cut at 255 bytes
  }
  file.ConsumeLineEnd();
  return seen_equals ? value : head;
}

void SkipLine(TextFile& file) {
  char skip[256];
  while (!file.AtLineEnd()) file.ReadPiece(skip, sizeof skip);
  file.ConsumeLineEnd();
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
  TextFile file;
  if (!file.Open(env, path, OpenMode::kRead)) {
    Settings defaults;
    SaveSettings(env, path, defaults);
    return defaults;
  }
  Settings settings;
  SkipLine(file);
  settings.logfile = ReadValue(file);
  settings.output_path = ReadValue(file);
  settings.today_log = ReadValue(file);
  ShortText digits = ReadValue(file);
  settings.utf8_dir = ReadValue(file);
  settings.check_box = 0;
  for (int p = 1; p <= kFlagCount; ++p) {
    // Any character but "0" sets the flag; a missing position is "0".
    if (p <= digits.size() && digits.At(p) != '0')
      settings.check_box |= static_cast<uint16_t>(1u << (p - 1));
  }
  file.Close();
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
  if (!settings.utf8_dir.empty()) {
    file.Write("Utf8Dir=");
    file.WriteLine(settings.utf8_dir);
  }
  file.Close();
}

}  // namespace orikan::shell
