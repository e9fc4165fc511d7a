// The mail editor: copies the mail the user read into mail.log verbatim,
// drops the host's menus, lists, prompts and composed mail, and lists the
// sender and recipient IDs in id.lst when asked to.
#include "engine/control/control_mail.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_sections.h"

namespace orikan {

namespace {

bool IsIdFieldByte(uint8_t b) {
  return b == ' ' || IsDigit(b) || (b >= 'A' && b <= 'Z');
}

// How a prompt rule tests the line. The last three are shapes of their
// own: "メール文書", a line count and "行を受け付けました。"; the delete
// confirmation; "よろしいですか=" with a one-byte answer at the line's end.
enum class Match {
  kIs,
  kBeginsWith,
  kMailAccepted,
  kDeleteConfirmation,
  kAnsweredQuestion,
};

struct PromptRule {
  Match match;
  std::string_view text;
  int64_t skip;
};

// The prompt and notice rules in the order the editor applies them.
constexpr PromptRule kPromptRules[] = {
    {Match::kBeginsWith, text::kMailAcceptedAddressee, 1},
    {Match::kIs, text::kMailNoneArrived, 1},
    {Match::kIs, text::kMailAddresseeRequest, -1},
    {Match::kBeginsWith, text::kMailMoreAddressees, 1},
    {Match::kMailAccepted, {}, -1},
    {Match::kIs, text::kMailSendOnG, -1},
    {Match::kDeleteConfirmation, {}, 1},
    {Match::kAnsweredQuestion, {}, 1},
    {Match::kIs, text::kMailAtesakiMenu, 5},
    {Match::kIs, text::kMailHuzaiMenu, 4},
    {Match::kBeginsWith, text::kMailAddresseeOrCommand, 1},
    {Match::kIs, text::kMailSending, 8},
};

bool Matches(const PromptRule& rule, std::string_view line) {
  switch (rule.match) {
    case Match::kIs:
      return Is(line, rule.text);
    case Match::kBeginsWith:
      return BeginsWith(line, rule.text);
    case Match::kMailAccepted:
      return BeginsWith(line, text::kMailDocumentWord) &&
             HasAt(line, 18, text::kMailLinesAccepted);
    case Match::kDeleteConfirmation:
      return IsDeleteConfirmation(line);
    case Match::kAnsweredQuestion:
      return line.size() >= 16 &&
             HasAt(line, static_cast<int>(line.size()) - 15,
                   text::kMailConfirmQuestion);
  }
  return false;
}

// One of the list prompts that keep a mail list going: the bare prompt, or
// the prompt answered with next page or help.
bool ContinuesMailList(std::string_view line) {
  return Is(line, text::kMailListPromptBare) ||
         Is(line, text::kMailListPromptN) || Is(line, text::kMailListPromptH) ||
         Is(line, text::kMailListPromptLowerN) ||
         Is(line, text::kMailListPromptLowerH);
}

// Reads past the mail list and its continuing prompts, then dispatches;
// true when the mail section ends there.
bool SkipMailList(Run& run) {
  for (;;) {
    run.ReadLines(1);
    if (run.v.end_of_input) break;
    if (!BeginsWith(run.v.current_line, text::kMailListPromptStem)) continue;
    if (!ContinuesMailList(run.v.current_line)) break;
  }
  run.DispatchLine();
  return run.v.section_code != 1 || run.v.end_of_input;
}

// A title of another section ends the visit after this step; with several
// equal forum entries the last one counts.
void NoteLeavingTitle(Run& run) {
  Vars& v = run.v;
  if (run.IsMainTitle(v.current_line)) {
    v.section_code = 0;
    v.section_done = true;
    return;
  }
  for (int i = 2; i <= v.title_count; ++i) {
    if (v.current_line == v.title_table[i]) {
      v.section_code = i;
      v.section_done = true;
    }
  }
}

// A mail being read is copied as read, up to the prompt after it, and that
// prompt alone is dropped. False when the log ends inside the mail.
bool CopyReadMail(Run& run) {
  Vars& v = run.v;
  const ShortText& line = v.current_line;
  do {
    run.WriteOutputLine(run.mail_file, line);
    if (BeginsWith(line, text::kMailSenderWord)) run.PrintMailConsoleLine();
    run.ReadLines(1);
  } while (!Contains(line, text::kMailCommandEquals) && !v.end_of_input);
  if (v.end_of_input) return false;
  v.skip_count = -1;
  return true;
}

// A mail being composed is passed over up to the command prompt that ends
// it; that prompt and the line after it are dropped. (The prompt rules of
// the step run on that prompt afterwards; none of them can match the
// request line itself, so running them after the pass loses nothing.)
// False when the log ends inside the mail.
bool PassComposedMail(Run& run) {
  Vars& v = run.v;
  do {
    run.ReadLines(1);
  } while (!BeginsWith(v.current_line, text::kMailCommandEquals) &&
           !v.end_of_input);
  if (v.end_of_input) return false;
  v.skip_count = 1;
  return true;
}

}  // namespace

bool IsMailHeadingLine(std::string_view line) {
  if (line.size() != 38 || line[0] != '#') return false;
  auto digits = [&](int from, int to) {
    for (int p = from; p <= to; ++p)
      if (!IsDigit(static_cast<uint8_t>(line[p - 1]))) return false;
    return true;
  };
  auto spaces = [&](int from, int to) {
    for (int p = from; p <= to; ++p)
      if (line[p - 1] != ' ') return false;
    return true;
  };
  return digits(2, 9) && spaces(10, 18) && digits(19, 20) && digits(22, 23) &&
         digits(25, 26) && spaces(27, 30) && digits(31, 32) && digits(34, 35) &&
         digits(37, 38);
}

bool IsMailIdLine(std::string_view line) {
  if (line.size() < 19) return false;
  std::string_view label = line.substr(0, 8);
  if (label != text::kMailSenderField && label != text::kMailRecipientField &&
      label != text::kMailEightSpaces)
    return false;
  std::string_view field = line.substr(8, 8);
  for (char c : field)
    if (!IsIdFieldByte(static_cast<uint8_t>(c))) return false;
  // Only spaces, digits and capitals can be in the field, so its trimmed
  // form begins at its first non-space byte.
  size_t first = field.find_first_not_of(' ');
  return first != std::string_view::npos && field[first] >= 'A' &&
         field[first] <= 'Z';
}

bool IsDeleteConfirmation(std::string_view line) {
  int p = Find(line, text::kMailDeleteQuestion);
  return p > 1 && IsDigit(static_cast<uint8_t>(line[p - 2]));
}

int64_t MailPromptSkip(std::string_view line, int64_t skip) {
  for (const PromptRule& rule : kPromptRules)
    if (Matches(rule, line)) skip = rule.skip;
  return skip;
}

void Run::PrintMailConsoleLine() {
  // The sender's name is padded to 21 bytes; a longer one is written whole.
  ShortText name(v.current_line.Sub(19));
  while (name.size() < 21) name += " ";
  EndLine();
  Print(text::kMailConsoleLabel);
  Print(name);
  NextTabStop();
  StartProgressCount();
}

void Run::MailSection() {
  const ShortText& line = v.current_line;
  v.skip_count = 0;
  if (line == v.title_table[1]) ReadLines(v.title_skip_lines[1]);

  v.section_done = false;
  while (!v.section_done) {
    // Back at the mail menu: pass over it again.
    if (line == v.title_table[1]) ReadLines(v.title_skip_lines[1]);
    NoteLeavingTitle(*this);

    // Lists of received or sent mail are never written.
    if (BeginsWith(line, text::kMailListReceived) ||
        BeginsWith(line, text::kMailListSent)) {
      if (SkipMailList(*this)) return;
    }

    // The prompts, notices and help texts every section shares.
    HandleCommandPrompts(mail_file);
    if (v.end_of_input) return;

    // A sender or recipient line outside a copied mail: list its ID.
    if (v.list_mail_ids && IsMailIdLine(line))
      WriteOutputLine(id_list_file, TrimRight(ShortText(line.Sub(9))));

    if (IsMailHeadingLine(line) && !CopyReadMail(*this)) return;
    if (Is(line, text::kMailComposeRequest) && !PassComposedMail(*this)) return;

    // The mail service's own prompts and notices.
    v.skip_count = MailPromptSkip(line, v.skip_count);

    // A line the step may still write is trimmed when shorter than 79
    // bytes; a title that ended the visit is handed on unchanged, so the
    // next editor still knows it.
    if (!v.section_done && line.size() < 79) v.current_line = TrimRight(line);

    if (!v.section_done) EndStep(mail_file, 1);
  }
}

}  // namespace orikan
