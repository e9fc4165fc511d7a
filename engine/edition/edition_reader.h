// Cleaning of one session-log line of the terminal's editing debris:
// echoed backspaces, bell and flow-control bytes, the host's rejection
// notice. Each works in place on the line with one second buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/short_text.h"

namespace orikan {

// RemoveBackspaces, then RemoveControlByte with BEL (7) and DC1 (17).
void CleanLine(ShortText& line);
// Apply the backspaces (0x08) the terminal echoed while a line was edited.
void RemoveBackspaces(ShortText& line);
// Remove byte b where it stands alone; keep it where it follows a lead byte
// that does not complete a double-byte character.
void RemoveControlByte(ShortText& line, uint8_t b);
// Delete the first "PLEASE TRY AGAIN(REJECTED)" of the line.
void RemoveRejectNotice(ShortText& line);
// False when CleanLine and then RemoveRejectNotice leave `line` as it is
// (true may still change nothing). The line reader asks it only of a line
// that holds a byte below 0x20 or a "(" (TextFile::TakeShortLine).
bool MayNeedCleaning(std::string_view line);

}  // namespace orikan
