// The OLT talk formatter: one FormatTalkLine step per call.
#include <algorithm>

#include "engine/core/counter.h"
#include "engine/core/stdlib.h"
#include "engine/control/talk_formatter.h"
#include "engine/texts_core.h"
#include "engine/texts_sections.h"

namespace orikan {

namespace {

constexpr int kWrapLimit = 79;  // longer lines are wrapped
constexpr int kContinuationIndent = 15;

// The words that make a host notice worth keeping.
constexpr std::string_view kWantedNoticeWords[] = {
    text::kTalkWordEnters,
    text::kTalkWordGoAhead,
    text::kTalkWordEnded,
    text::kTalkWordSendOk,
};

bool IsAsciiDigitAt(const ShortText& t, int pos) { return IsDigit(t.At(pos)); }

// Length of the front piece cut off a line being wrapped: 79 bytes when
// byte 79 is the second byte of a double-byte character, otherwise 78.
int WrapPieceLength(const ShortText& t) {
  // Byte kWrapLimit - 1 (1-based) is at 0-based index kWrapLimit - 2.
  return sjis::LeadByteAt(t, kWrapLimit - 2) ? kWrapLimit : kWrapLimit - 1;
}

}  // namespace

void BeginEdition(TextFile& in, TextFile& out,
                  std::string_view separator_line) {
  out.WriteLine("");
  out.WriteLine(separator_line);
  out.WriteLine("");
  ShortText discarded;
  for (int i = 0; i < 2 && !in.AtEnd(); ++i) in.ReadLine(discarded);
}

void TalkFormatter::CountedRead() {
  if (!input_.AtEnd()) {
    input_.ReadLine(line_);
    ++edited_line_count_;
  }
  if (console_ == nullptr) return;
  // Moves back over the count as last written, so a count that outgrew its
  // field is still overwritten whole; the console may hold it back.
  console_->ShowCountSoon(edited_line_count_, count_field_);
}

void TalkFormatter::DirectRead() {
  if (input_.AtEnd()) {
    line_.Clear();
  } else {
    input_.ReadLine(line_);
  }
}

bool TalkFormatter::IsDroppedHostText() const {
  return BeginsWith(line_, text::kTalkChannelRange) ||
         BeginsWith(line_, text::kTalkChannelPrompt) ||
         Is(line_, text::kTalkExitHelp) ||
         Is(line_, text::kTalkChannelListHead) ||
         Is(line_, text::kTalkCommandHelp);
}

bool TalkFormatter::IsChannelStatusLine() const {
  return line_.size() >= 8 && HasAt(line_, 1, text::kTalkStatusStart) &&
         HasAt(line_, 6, text::kTalkStatusColon);
}

bool TalkFormatter::IsUserListHeader() const {
  if (!Contains(line_, text::kChannelWord)) return false;
  const int n = line_.size();
  if (n > 26) {
    return HasAt(line_, 13, text::kTalkUserListWord) &&
           IsAsciiDigitAt(line_, 12) && IsAsciiDigitAt(line_, 26) &&
           line_.At(23) == '(' && line_.At(27) == ')';
  }
  if (n >= 19) {
    return IsAsciiDigitAt(line_, 12) && IsAsciiDigitAt(line_, 18) &&
           line_.At(15) == '(' && line_.At(19) == ')';
  }
  return true;
}

TalkFormatter::Marks TalkFormatter::FindMarks() const {
  Marks m;
  m.notice = Find(line_, text::kTalkNoticeMarker);
  const std::string_view s = line_.view();
  const uint8_t long_vowel_lead = static_cast<uint8_t>(text::kTalkLongVowel[0]);
  // A '[' right after 0x81 is the second byte of "ー" when no notice marker
  // is present; pass over it and look further.
  int passed_over = 0;  // position of the last '[' passed over
  size_t from = 0;
  for (;;) {
    size_t at = s.find('[', from);
    if (at == std::string_view::npos) break;
    int pos = static_cast<int>(at) + 1;
    if (m.notice == 0 && line_.At(pos - 1) == long_vowel_lead) {
      passed_over = pos;
      from = at + 1;
      continue;
    }
    m.open = pos;
    break;
  }
  size_t at = s.find(']', static_cast<size_t>(passed_over));
  m.close = at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  return m;
}

// Remove the first `count` bytes; the bracket positions move with the text.
void TalkFormatter::RemoveFront(int count, Marks& m) {
  line_.Delete(1, count);
  m.open -= count;
  m.close -= count;
}

void TalkFormatter::TrimSpeakerBrackets(Marks& m) {
  for (;;) {
    const int colon = FindByte(line_, ':');
    if (colon <= m.open || colon >= m.close) return;
    const int removed = colon - m.open;
    line_.Delete(m.open + 1, removed);
    m.close -= removed;
    // The notice position keeps the value it was found with.
    if (colon >= m.close) return;
  }
}

bool TalkFormatter::IsWantedNotice(const Marks& m) const {
  const std::string_view after =
      line_.Sub(m.notice + static_cast<int>(text::kTalkNoticeMarker.size()));
  for (std::string_view word : kWantedNoticeWords)
    if (Contains(after, word)) return true;
  return false;
}

void TalkFormatter::CopyStatusBlock() {
  for (;;) {
    Write(line_);
    const bool more = !input_.AtEnd();
    CountedRead();
    if (!more || !IsChannelStatusLine()) break;
  }
  Write({});
}

void TalkFormatter::CopyUserList() {
  if (!in_user_list_) Write({});
  Write(line_);
  DirectRead();  // the column heads under the header are dropped
  while (!input_.AtEnd()) {
    DirectRead();
    Write(line_);
    if (line_.empty()) break;
  }
  in_user_list_ = true;
}

void TalkFormatter::WriteWrapped() {
  int piece = WrapPieceLength(line_);
  Write(line_.Sub(1, piece));
  line_.Delete(1, piece);
  for (;;) {
    line_.Insert(1, std::string_view("               ", kContinuationIndent));
    if (line_.size() <= kWrapLimit) {
      Write(line_);
      return;
    }
    piece = WrapPieceLength(line_);
    Write(line_.Sub(1, piece));
    line_.Delete(1, piece);
  }
}

void TalkFormatter::FormatTalkLine() {
  CountedRead();
  if (IsMarkerLine()) {
    Write(line_.Sub(2));
    return;
  }
  if (line_.empty() || IsDroppedHostText()) return;
  if (IsChannelStatusLine()) {
    CopyStatusBlock();
    return;
  }
  if (line_.At(1) == '/') {
    if (FindByte(line_, '[') == 0 && FindByte(line_, ']') == 0) return;
    line_.Delete(1, 1);
  }

  Marks m = FindMarks();
  if (m.open == 0 && m.close == 0 && m.notice == 0 &&
      !Contains(line_, text::kChannelWord))
    return;
  if (m.notice > 1 && m.notice < m.open && m.open < m.close) {
    RemoveFront(m.notice - 1, m);
    m.notice = 1;
  }

  if (Contains(line_, text::kTalkPrivateMessage)) {
    TrimSpeakerBrackets(m);
    Write({});
    Write(line_);
    DirectRead();
    Write(line_);
    Write({});
    return;
  }
  if (Contains(line_, text::kChannelWord) && m.notice != 0 &&
      Contains(line_, text::kTalkChannelMoved)) {
    Write({});
    Write(line_);
    Write({});
    return;
  }
  if (IsUserListHeader()) {
    CopyUserList();
    return;
  }

  // An ordinary talk line.
  if (m.open >= 2 && m.notice == 0) RemoveFront(m.open - 1, m);
  if (line_ == prev_talk_line_) return;
  prev_talk_line_ = line_;
  in_user_list_ = false;
  TrimSpeakerBrackets(m);
  if (m.notice == 1 && Find(line_, text::kTalkAccessNotice) == 23) {
    Write(line_);
    return;
  }
  if (m.notice != 0) {
    if (IsWantedNotice(m)) Write(line_);
    return;
  }
  if (line_.size() > kWrapLimit) {
    WriteWrapped();
  } else {
    Write(line_);
  }
}

}  // namespace orikan
