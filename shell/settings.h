// Settings: what the desktop program remembers between starts (the session
// log last chosen, the output path, today's log name, the six run flags) and
// their file, five Shift-JIS lines with CR LF, read by position, a sixth
// for the UTF-8 copies' folder and a seventh for the HTML archive's folder
// when one is set.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/short_text.h"
#include "platform/env.h"

namespace orikan::shell {

// The file's first line, written as it is and skipped when read.
inline constexpr std::string_view kSettingsSection = "[ORIKANforWindows]";
static_assert(kSettingsSection.size() == 18);

// The settings in memory. The texts hold the file's bytes (Shift-JIS).
struct Settings {
  ShortText logfile = std::string_view("van.log");
  // "./" rather than a drive name: the current directory on this system.
  ShortText output_path = std::string_view("./");
  ShortText today_log;
  uint16_t check_box = 0;  // RunFlags, bit 0 first
  // The UTF-8 copies' folder ("Utf8Dir=", line 6); empty: no copies.
  ShortText utf8_dir;
  // The HTML archive's folder ("HtmlDir=", line 7); empty: no archive.
  ShortText html_dir;
};

// Read the settings file at `path`. When it cannot be opened for reading
// (absent, unreadable), its directory is created if needed, the file is
// written with the defaults, and the defaults are returned.
// Line 1 is skipped whatever it holds; lines 2 to 7 give the values, each
// taken after the line's first "=" (the whole line when it has none), at most
// 255 bytes of value however long the key; a missing line is empty, so a
// five-line file has no UTF-8 copies' folder and a six-line one no HTML
// archive.
// Throws IoFailure when reading or writing fails.
Settings LoadSettings(Env& env, std::string_view path);

// Rewrite the whole file at `path` from `settings` (its directory is created
// if needed): the five lines, "Utf8Dir=" as a sixth when that folder or the
// HTML archive's is set, and "HtmlDir=" as a seventh when the archive's is,
// so that the file stays five lines for readers that know only those.
// Throws IoFailure when the file cannot be written.
void SaveSettings(Env& env, std::string_view path, const Settings& settings);

// The CheckBox digits of `flags`: six "0"/"1", bit 0 first.
ShortText CheckBoxDigits(uint16_t flags);

}  // namespace orikan::shell
