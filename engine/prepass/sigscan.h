// The SIG scan's line rules: the forum file name and display name made from
// a forum's title, and the tests that tell a forum menu after a candidate
// title. Pure functions of Shift-JIS bytes; the scan itself is Run::ScanSigs.
#pragma once

#include <string_view>

#include "engine/core/short_text.h"

namespace orikan {

// The key that turns on the trace of over-long lines during the scan: 't'.
inline constexpr int kTraceKey = 't';

// The forum's output file name: the code between the title's first "(" and
// its last byte, cut at " , " or "," and to 8 bytes, then ".LOG". The title
// comes from the remote host, so every byte of the code other than an ASCII
// letter, digit, space or comma becomes "_", and an empty code is "_": the
// name can never leave the output directory.
ShortText SigFileName(std::string_view title);

// The forum's name and code as listed: the leading "＊＊＊＊　" frame and the
// first "　＊＊＊＊" removed.
ShortText DisplayTitle(std::string_view title);

// Whether line `n` (1-based) ends a candidate forum menu: the tenth line, or
// a line of 19 bytes or more that begins with "番号またはコマンド".
bool IsMenuEnd(std::string_view line, int n);

// Checks line `k` (1 to 8) of a candidate forum menu and clears `ok` when it
// is no menu item: a full-width space, the full-width digit k or "Ｅ", and
// "．". Empty lines and the prompt give no verdict; a leading BEL is ignored.
void CheckMenuLine(std::string_view line, int k, bool& ok);

}  // namespace orikan
