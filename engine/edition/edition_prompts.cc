#include "engine/edition/edition_prompts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>

#include "engine/core/short_text.h"
#include "engine/texts_core.h"

namespace orikan {

namespace {

// The line is `prompt` followed by the one byte `answer`.
bool IsPromptWith(std::string_view line, std::string_view prompt, char answer) {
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

namespace {
// The 1-based position of the line's first "=", 0 when it has none: 16
// bytes at a time, the last 16 read again where the line does not fill
// them. Asked twice of nearly every line of the main pass, which holds
// none, a call of memchr costs more than the search itself.
int FirstEquals(std::string_view line) {
#if defined(__SSE2__)
  const size_t n = line.size();
  if (n >= 16) {
    const __m128i equals = _mm_set1_epi8('=');
    const char* p = line.data();
    for (size_t i = 0;; i += 16) {
      if (i + 16 > n) i = n - 16;  // the tail, overlapping bytes already seen
      const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), equals)));
      if (bits != 0) return static_cast<int>(i) + std::countr_zero(bits) + 1;
      if (i + 16 == n) return 0;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (line[i] == '=') return static_cast<int>(i) + 1;
  return 0;
#else
  return FindByte(line, '=');
#endif
}
}  // namespace

bool IsJumpCommand(std::string_view line) {
  // "コマンド" holds no "=" byte, so its first occurrence begins before the
  // first "=" exactly when it occurs in the part before it.
  const int equals = FirstEquals(line);
  if (equals == 0) return false;
  if (Find(line.substr(0, static_cast<size_t>(equals) - 1), text::kCommandWord) == 0)
    return false;
  for (size_t i = static_cast<size_t>(equals); i < line.size(); ++i) {
    if (line[i] == ' ') continue;
    return line[i] == 'J' || line[i] == 'j';
  }
  return false;
}

bool IsMailScreen(std::string_view line) {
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
  if (line.size() != tmpl.size()) return false;
  if (line.substr(0, 15) != tmpl.substr(0, 15)) return false;
  if (line[17] != '/' || line[20] != '/' || line[36] != ':' || line[39] != ':') {
    return false;
  }
  if (line.substr(23, 11) != tmpl.substr(23, 11)) return false;
  // 1-based positions 16, 17, 19, 20, 22, 23, 35, 36, 38, 39, 41, 42.
  static constexpr int kDigitPlaces[] = {16, 17, 19, 20, 22, 23,
                                         35, 36, 38, 39, 41, 42};
  for (int pos : kDigitPlaces) {
    if (!IsDigit(static_cast<uint8_t>(line[pos - 1]))) return false;
  }
  return true;
}

}  // namespace orikan
