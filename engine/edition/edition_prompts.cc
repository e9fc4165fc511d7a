/*
 * Recognizes the host's fixed texts by comparing a line's bytes with known wordings, as a whole,
 * at its start or inside it. Larger tests build on smaller ones: a move notice must also fail the
 * quotation test, and a session end accepts the log-out layout. Find and FindByte give 1-based
 * positions, 0 when nothing is found, and the index arithmetic relies on that.
 */
#include "engine/edition/edition_prompts.h"

#include "engine/core/short_text.h"
#include "engine/texts_core.h"

namespace orikan {

namespace {

// The line is `prompt` followed by the one byte `answer`.
bool IsPromptWith(std::string_view line, std::string_view prompt, char answer) {
  // The size test comes first, so back() is never reached on an empty line.
  return line.size() == prompt.size() + 1 && BeginsWith(line, prompt) &&
         line.back() == answer;
}

}  // namespace

bool IsCommandAnswer(std::string_view line, char letter) {
  const char lower = static_cast<char>(static_cast<unsigned char>(letter) + 32);
  for (char answer : {letter, lower}) {
    if (IsPromptWith(line, text::kCommandPrompt, answer) ||
        IsPromptWith(line, text::kCommandPromptBm, answer) ||
        IsPromptWith(line, text::kCommandPromptFm, answer)) {
      return true;
    }
  }
  return false;
}

bool IsQuotedLine(std::string_view line) {
  if (line.empty()) return false;
  if (line[0] == '>' || line[0] == ' ') return true;
  return BeginsWith(line, text::kFullWidthQuote) ||
         BeginsWith(line, text::kFullWidthSpace);
}

bool IsMoveNotice(std::string_view line) {
  return Contains(line, text::kMoveNoticeText) && !IsQuotedLine(line);
}

bool IsJumpCommand(std::string_view line) {
  // "コマンド" holds no "=" byte, so its first occurrence begins before the
  // first "=" exactly when it occurs in the part before it.
  const int equals = FindByte(line, '=');
  if (equals == 0) return false;
  if (Find(line.substr(0, static_cast<size_t>(equals) - 1), text::kCommandWord) == 0)
    return false;
  // The 1-based position of "=" is also the 0-based index of the byte after it: in "コマンド=J" it is
  // 9, where J stands.
  for (size_t i = static_cast<size_t>(equals); i < line.size(); ++i) {
    if (line[i] == ' ') continue;
    return line[i] == 'J' || line[i] == 'j';
  }
  return false;
}

bool IsMailScreen(std::string_view line) {
  // The two mail lists may have more text after their titles; the other three must fill the line.
  return BeginsWith(line, text::kArrivedMailList) ||
         Is(line, text::kRecipientPrompt) ||
         BeginsWith(line, text::kSentMailList) ||
         Is(line, text::kAtesakiMenuTitle) || Is(line, text::kHuzaiMenuTitle);
}

bool IsSessionEnd(std::string_view line) {
  return Is(line, text::kThankYou) || IsLogoutLine(line);
}

bool IsLogoutLine(std::string_view line) {
  const std::string_view tmpl = text::kLogoutTemplate;
  // The exact length makes every fixed index below valid.
  if (line.size() != tmpl.size()) return false;
  if (line.substr(0, 15) != tmpl.substr(0, 15)) return false;
  if (line[17] != '/' || line[20] != '/' || line[36] != ':' || line[39] != ':') {
    return false;
  }
  if (line.substr(23, 11) != tmpl.substr(23, 11)) return false;
  // 1-based positions 16, 17, 19, 20, 22, 23, 35, 36, 38, 39, 41, 42.
  static constexpr int kDigitPlaces[] = {16, 17, 19, 20, 22, 23,
                                         35, 36, 38, 39, 41, 42};
  // Only digits are required here, without a range check on the date or time.
  for (int pos : kDigitPlaces) {
    if (!IsDigit(static_cast<uint8_t>(line[pos - 1]))) return false;
  }
  return true;
}

}  // namespace orikan
