// The command-prompt handling every section editor runs on its current line:
// help requests and their texts, conference-room menus, the tables of
// prompts, notices and log-off lines, page marks, the session end and typed-in
// messages. It decides SkipCount and reads past whole blocks; the caller
// writes or drops the line it leaves current.
#include <bit>
#include <cstdint>
#include <iterator>

#include "engine/edition/edition_prompts.h"
#include "engine/edition/edition_reader.h"
#include "engine/core/run.h"
#include "engine/texts_core.h"
#include "engine/texts_prompts.h"

namespace orikan {

namespace {

// How a table row compares the line with its text.
enum class Match {
  kBegins,        // the line begins with the text
  kIs,            // the line is the text
  kLongerBegins,  // the line is longer than 29 bytes and begins with the text
  kConnectTime,  // "　ご利用時間は、" mm "分" ss "秒です" (text unused)
};

struct PromptRow {
  std::string_view text;
  Match match;
  int skip;  // SkipCount when the row matches
};

// Prompts and their answers; every row runs and the last match wins.
constexpr PromptRow kPromptRows[] = {
    {text::kNumberOrCommand, Match::kBegins, 1},
    {text::kCommandEquals, Match::kBegins, 1},
    {text::kMessageDeleted, Match::kBegins, 1},
    {text::kContinueShow, Match::kBegins, 1},
    {text::kDateOrCommand, Match::kBegins, 1},
    {text::kAreYouSure, Match::kBegins, 1},
    {text::kSearchWordOrCommand, Match::kBegins, 1},
    {text::kProgramOrCommand, Match::kBegins, 1},
    {text::kListHeaderDated, Match::kBegins, 1},
    {text::kListHeaderSheets, Match::kBegins, 1},
    {text::kListHeaderWithId, Match::kBegins, 1},
    {text::kFileNumberOrCommand, Match::kBegins, 1},
    {text::kProtocol, Match::kBegins, 1},
    {text::kCommandTlUpper, Match::kIs, 3},  // after "コマンド=": TL ends as 3
    {text::kCommandTlLower, Match::kIs, 3},
};

// The host's notices.
constexpr PromptRow kNoticeRows[] = {
    {text::kNoNewDocument, Match::kIs, 1},
    {text::kNoNewMessage, Match::kIs, 1},
    {text::kNoMatchingData, Match::kIs, 1},
    {text::kDeleted, Match::kIs, 1},
    {text::kReadFromLastTime, Match::kIs, 4},
    {text::kWritten, Match::kIs, 1},
    {text::kBadCommandComma, Match::kIs, 1},
    {text::kBadCommandSpace, Match::kIs, 1},
    {text::kBadCommand, Match::kIs, 1},
    {text::kBadFileName, Match::kIs, 1},
    {text::kNotRegistered, Match::kIs, 1},
    {text::kNotRegisteredSpace, Match::kIs, 1},
    {text::kEnterSearchDate, Match::kIs, 1},
    {text::kEnterSearchWord, Match::kIs, 1},
    {text::kEnterSearchId, Match::kIs, 1},
    {text::kSearching, Match::kIs, 1},
    {text::kShowingSettings, Match::kIs, 1},
    {text::kBadNumberOrCommand, Match::kIs, 1},
    {text::kCornerGuideMenu, Match::kIs, 1},
    {text::kProgramListHeader, Match::kIs, 1},
    {text::kNoServiceData, Match::kIs, 1},
    {text::kPdsCornerMenu, Match::kIs, 3},
    {text::kStartTransfer, Match::kIs, 1},
    {text::kPressReturn, Match::kBegins, 1},
    {text::kPressReturnKana, Match::kBegins, 1},
    {text::kMessageRejected, Match::kIs, 1},
    {text::kNoDocumentFile, Match::kIs, 1},
    {text::kBadRecipientOrCommand, Match::kIs, 1},
    {text::kMessageNotAllowed, Match::kIs, 1},
};

// The log-off lines; they always run and override any earlier value.
constexpr PromptRow kLogoffRows[] = {
    {text::kConnectTimeLead, Match::kConnectTime, 1},
    {text::kServiceHours, Match::kIs, 1},
    {text::kMaintenanceDays, Match::kIs, 3},
    {text::kHangUp, Match::kIs, 1},
    {text::kGoodBye, Match::kIs, 1},
};

// More prompts, run after the log-off lines.
constexpr PromptRow kMoreRows[] = {
    {text::kIpMenuTitle, Match::kIs, 6},
    {text::kGroupCodeOrCommand, Match::kLongerBegins, 1},
    {text::kDocumentCodeOrCommand, Match::kLongerBegins, 1},
};

// The first two bytes of every row's text, as a set: a line whose first two
// bytes are not in it can match no row, and most lines are such lines.
class RowPrefixes {
 public:
  template <size_t N>
  constexpr void Add(const PromptRow (&rows)[N]) {
    for (const PromptRow& row : rows) {
      const unsigned pair = Pair(row.text);  // every text has two bytes
      bits_[pair >> 6] |= uint64_t{1} << (pair & 63);
    }
  }
  constexpr bool MayMatch(std::string_view line) const {
    if (line.size() < 2) return false;
    const unsigned pair = Pair(line);
    return (bits_[pair >> 6] >> (pair & 63)) & 1;
  }

 private:
  static constexpr unsigned Pair(std::string_view t) {
    return static_cast<unsigned>(static_cast<uint8_t>(t[0])) << 8 |
           static_cast<uint8_t>(t[1]);
  }
  uint64_t bits_[1024] = {};
};

constexpr RowPrefixes MakeRowPrefixes() {
  RowPrefixes prefixes;
  prefixes.Add(kPromptRows);
  prefixes.Add(kNoticeRows);
  prefixes.Add(kLogoffRows);
  prefixes.Add(kMoreRows);
  return prefixes;
}
constexpr RowPrefixes kRowPrefixes = MakeRowPrefixes();

bool Matches(std::string_view line, const PromptRow& row) {
  switch (row.match) {
    case Match::kBegins:
      return BeginsWith(line, row.text);
    case Match::kIs:
      return Is(line, row.text);
    case Match::kLongerBegins:
      return line.size() > 29 && BeginsWith(line, row.text);
    case Match::kConnectTime:
      // Minutes at bytes 17-21 and seconds at 24-25 are not examined.
      return BeginsWith(line, row.text) &&
             HasAt(line, 22, text::kMinutesWord) &&
             HasAt(line, 26, text::kSecondsWord);
  }
  return false;
}

// One table's rows that can match a line, found before any text is
// compared: only rows whose text begins with the line's first two bytes
// (every row's text has two bytes and must begin the line) are tried, in
// the table's order, so the last match still wins. The rows of each first
// byte and of each second byte are kept as bit sets; the rows of a line
// are the bits both sets of its two bytes share.
template <size_t N>
class RowTable {
  static_assert(N <= 64, "a row's bit in one word");

 public:
  constexpr explicit RowTable(const PromptRow (&rows)[N]) : rows_(rows) {
    for (size_t i = 0; i < N; ++i) {
      first_[static_cast<uint8_t>(rows[i].text[0])] |= uint64_t{1} << i;
      second_[static_cast<uint8_t>(rows[i].text[1])] |= uint64_t{1} << i;
    }
  }
  void Apply(std::string_view line, int64_t& skip_count) const {
    if (line.size() < 2) return;
    for (uint64_t m = first_[static_cast<uint8_t>(line[0])] &
                      second_[static_cast<uint8_t>(line[1])];
         m != 0; m &= m - 1) {
      const PromptRow& row = rows_[std::countr_zero(m)];
      if (Matches(line, row)) skip_count = row.skip;
    }
  }

 private:
  const PromptRow (&rows_)[N];
  uint64_t first_[256] = {};
  uint64_t second_[256] = {};
};

constexpr RowTable kPromptTable(kPromptRows);
constexpr RowTable kNoticeTable(kNoticeRows);
constexpr RowTable kLogoffTable(kLogoffRows);
constexpr RowTable kMoreTable(kMoreRows);

bool IsHelpRequest(std::string_view line) {
  return IsCommandAnswer(line, 'H') || Is(line, text::kIdHelpUpper) ||
         Is(line, text::kIdHelpLower) || Is(line, text::kProgramHelpUpper) ||
         Is(line, text::kProgramHelpLower);
}

// A 3-byte field holding a number right-aligned (space-padded, no leading
// zero); 0 when the field holds anything else.
int PageField(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size() || field[i] == '0') return 0;
  int n = 0;
  for (; i < field.size(); ++i) {
    if (!IsDigit(static_cast<uint8_t>(field[i]))) return 0;
    n = n * 10 + (field[i] - '0');
  }
  return n;
}

// SkipCount for a 7-byte page mark "ppp/nnn": -1 for the final page of up to
// 8 pages, 1 for an earlier page of up to 20 pages, 0 (no mark) otherwise.
int PageMarkSkip(std::string_view line) {
  if (line.size() != 7 || line[3] != '/') return 0;
  const int page = PageField(line.substr(0, 3));
  const int count = PageField(line.substr(4, 3));
  if (page == 0 || count == 0) return 0;
  if (page == count && count <= 8) return -1;
  if (page < count && count <= 20) return 1;
  return 0;
}

// SkipCount for the host's answer that ends a typed-in message, 0 if none.
int MessageAnswerSkip(const ShortText& line) {
  int skip = 0;
  if (line.size() >= 37 && HasAt(line, 1, text::kMessageWord) &&
      HasAt(line, 18, text::kLinesAccepted)) {
    skip = 2;  // bytes 11-17 hold the line count
  }
  if (Is(line, text::kSendWithG)) skip = 1;
  if (Is(line, text::kMessageRejected)) skip = 3;
  return skip;
}

bool IsConferenceRoomEnd(std::string_view line) {
  return Contains(line, text::kNumberOrPrompt) ||
         Contains(line, text::kOrCommand);
}

// `first` occurs in the line and begins before the first `second`.
bool HasInOrder(std::string_view line, std::string_view first,
                std::string_view second) {
  const int a = Find(line, first);
  const int b = Find(line, second);
  return a != 0 && b != 0 && a < b;
}

}  // namespace

void Run::HandleCommandPrompts(TextFile& file) {
  ShortText& line = v.current_line;

  // Help requests and the help text up to the next prompt, again and again.
  while (!v.end_of_input && IsHelpRequest(line)) {
    do {
      ReadLines(1);
    } while (!BeginsWith(line, text::kNumberOrCommand) && !v.end_of_input);
  }

  if (Is(line, text::kConferenceRooms)) PassConferenceRoomMenu(file);
  if (line.size() > 8 && BeginsWith(line, text::kConferenceLead)) {
    PassConferenceMenu(file);
  }

  if (kRowPrefixes.MayMatch(line)) {
    if (v.skip_count < 1) kPromptTable.Apply(line, v.skip_count);
    if (v.skip_count < 1) kNoticeTable.Apply(line, v.skip_count);
    kLogoffTable.Apply(line, v.skip_count);
    if (v.skip_count < 1) kMoreTable.Apply(line, v.skip_count);
  }

  if (v.skip_count < 1 && line.size() == 7) {
    const int skip = PageMarkSkip(line);
    if (skip != 0) v.skip_count = skip;
  }

  if (v.skip_count < 1 && IsSessionEnd(line)) EndSession();

  // A typed-in message: everything up to the host's answer is passed over.
  if (Is(line, text::kEnterMessage200) || Is(line, text::kEnterMessage100)) {
    for (;;) {
      v.skip_count = MessageAnswerSkip(line);
      if (v.skip_count != 0) break;
      ReadLines(1);
      if (v.end_of_input) break;
    }
  }
}

// A conference screen: the current line and the two after it are held; when
// the last line read holds the menu items `first` and `second` in that order,
// the screen is a menu and the lines up to its prompt are passed over, and
// true is returned. Otherwise the held lines are written, one more line is
// read, and false is returned. At the end of the input fewer lines are held,
// and each one held is written once.
bool Run::PassConferenceScreen(TextFile& file, std::string_view first,
                               std::string_view second) {
  ShortText held[3];
  int count = 0;
  held[count++] = v.current_line;
  while (count < 3) {
    ReadLines(1);
    if (v.end_of_input) break;
    held[count++] = v.current_line;
  }
  if (HasInOrder(v.current_line, first, second)) {
    do {
      ReadLines(1);
    } while (!IsConferenceRoomEnd(v.current_line) && !v.end_of_input);
    CleanLine(v.current_line);
    return true;
  }
  for (int i = 0; i < count; ++i) WriteOutputLine(file, held[i]);
  ReadLines(1);
  return false;
}

// The screen after "電子会議室"; after the menu's prompt, a room number from
// 3 to 9 passes over the room's own screen up to its prompt as well.
void Run::PassConferenceRoomMenu(TextFile& file) {
  if (!PassConferenceScreen(file, text::kRoomMenuItem1, text::kRoomMenuItem2))
    return;
  const uint8_t last = v.current_line.Last();
  if (last >= '3' && last <= '9') {
    do {
      ReadLines(1);
    } while (!IsConferenceRoomEnd(v.current_line) &&
             !IsMoveNotice(v.current_line) && !v.end_of_input);
  }
}

// The screen after a "会議　" line.
void Run::PassConferenceMenu(TextFile& file) {
  PassConferenceScreen(file, text::kConferenceMenuItem1,
                       text::kConferenceMenuItem2);
}

}  // namespace orikan
