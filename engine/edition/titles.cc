/*
 * Recognises a line of the session log as a title of the host and finds the section it belongs to.
 * The free functions judge a line by its form or against fixed texts; the Run methods also compare
 * it with the title table. IndexTitles sorts the table's entries by length, which spares
 * TitleLookup the titles of other lengths. It has to run again after the table changes:
 * TitleLookup notices a different count, but not a replaced title.
 */
#include "engine/edition/titles.h"

#include <bit>

#include "engine/core/run.h"
#include "engine/core/short_text.h"
#include "engine/texts_core.h"

namespace orikan {

namespace {

bool IsServiceCodeByte(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || IsDigit(b) || b == ' ' || b == ',';
}

// Byte `pos` (1-based) of `line` is one of `allowed`; false past the end.
bool ByteIn(std::string_view line, int pos, std::string_view allowed) {
  return pos >= 1 && static_cast<size_t>(pos) <= line.size() &&
         allowed.find(line[pos - 1]) != std::string_view::npos;
}

}  // namespace

bool IsServiceTitle(std::string_view line) {
  return IsCodedTitle(line) || IsBoxedTitle(line);
}

bool IsCodedTitle(std::string_view line) {
  const int open = FindByte(line, '(');
  const int close = FindByte(line, ')');
  if (open == 0 || close == 0 || open >= close) return false;
  if (static_cast<size_t>(close) != line.size()) return false;
  if (close - open < 2) return false;
  if (FindByte(line, ' ') == 0) return false;
  if (line[0] == ' ' || BeginsWith(line, text::kFullWidthSpace)) return false;
  // A row whose number is padded with a leading space has already failed above; this catches a row
  // that starts with a digit and whose subject ends like a code.
  if (IsArticleListRow(line)) return false;
  // Positions count from 1, so open is also the offset just after the parenthesis: in "ＳＩＧ  (SIG)"
  // open is 9 and close 13, giving 3 bytes from offset 9.
  const std::string_view code = line.substr(open, close - open - 1);
  bool digits_only = true;
  for (char c : code) {
    const auto b = static_cast<uint8_t>(c);
    if (!IsServiceCodeByte(b)) return false;
    if (!IsDigit(b)) digits_only = false;
  }
  // "(12)" fails here, while "(1,2)" passes because of its comma.
  if (digits_only) return false;
  if (Contains(line, text::kBoxOpen)) return false;
  if (BeginsWith(line, text::kChannelWord) &&
      Contains(line, text::kChannelUsers)) {
    return false;
  }
  if (BeginsWith(line, text::kNameField)) return false;
  return code != "VAP";
}

// Checks the form only, not the date: "  12  93/ 4/ 5  X" is a row, and so would month 19 be.
bool IsArticleListRow(std::string_view line) {
  static constexpr std::string_view kSpaceOrDigit = " 0123456789";
  static constexpr std::string_view kDigit = "0123456789";
  struct Place {
    int pos;
    std::string_view allowed;
  };
  static constexpr Place kLayout[] = {
      {1, kSpaceOrDigit}, {2, kSpaceOrDigit}, {3, kSpaceOrDigit}, {4, kDigit},
      {5, " "},           {6, " "},           {7, kSpaceOrDigit}, {8, kDigit},
      {9, "/"},           {10, " 1"},         {11, kDigit},       {12, "/"},
      {13, " 123"},       {14, kDigit},       {15, " "},          {16, " "},
  };
  if (line.size() < 17) return false;
  for (const Place& p : kLayout) {
    if (!ByteIn(line, p.pos, p.allowed)) return false;
  }
  return true;
}

bool IsBoxedTitle(std::string_view line) {
  if (line.size() < 27 || !BeginsWith(line, text::kBoxOpen)) return false;
  const int open = FindByte(line, '(');
  const int frame = static_cast<int>(text::kBoxClose.size());  // 13 bytes
  // The closing frame ends with the parenthesis itself, so with open at 27 it must start at 27 -
  // 13 + 1 = 15.
  return open >= frame && HasAt(line, open - frame + 1, text::kBoxClose);
}

bool IsSigGuideTitle(std::string_view line) {
  return Is(line, text::kSigGuideTitle) || Is(line, text::kSigExploreTitle);
}

bool IsShortOltTitle(std::string_view line) {
  return Is(line, text::kShortOlt1) || Is(line, text::kShortOlt2) ||
         Is(line, text::kShortOlt3) || Is(line, text::kShortOlt4);
}

bool IsOltTitleLine(std::string_view line, std::string_view olt_entry) {
  return Is(line, olt_entry) || Is(line, text::kOltTitleWide) ||
         IsShortOltTitle(line);
}

bool Run::IsOltTitle() const {
  return IsOltTitleLine(v.current_line, v.title_table[2]);
}

bool Run::IsMainTitle(std::string_view line) const {
  return Is(line, v.title_table[0]) || Is(line, text::kHotlineMenuTitle);
}

void Run::IndexTitles() {
  static_assert(kMaxTitleCount < 64, "a title's bit in one word");
  titles_of_size_.fill(0);
  title_indexed_ =
      v.title_count < kMaxTitleCount ? v.title_count : kMaxTitleCount;
  for (int i = 1; i <= title_indexed_; ++i)
    titles_of_size_[v.title_table[i].size()] |= uint64_t{1} << i;
}

// Sets code on every path: 0 for a main title, tested first, the table index for another title,
// otherwise kNoSection, on which FindJumpLanding reads on.
bool Run::TitleLookup(std::string_view line, int& code, int k) const {
  if (IsMainTitle(line)) {
    code = 0;
    return true;
  }
  const int last = k < kMaxTitleCount ? k : kMaxTitleCount;
  if (last == title_indexed_) {
    // The first title of the line's length that the line is, in the
    // table's order.
    for (uint64_t m = titles_of_size_[line.size()]; m != 0; m &= m - 1) {
      // With titles 3 and 7 of this length m is 136: bit 3 is tried first, then m & (m - 1) leaves
      // 128, bit 7.
      const int i = std::countr_zero(m);
      if (Is(line, v.title_table[i])) {
        code = i;
        return true;
      }
    }
    code = kNoSection;
    return false;
  }
  // The index covers a different number of titles than asked for, so the table is searched
  // directly, in the same order.
  for (int i = 1; i <= last; ++i) {
    if (Is(line, v.title_table[i])) {
      code = i;
      return true;
    }
  }
  code = kNoSection;
  return false;
}

}  // namespace orikan
