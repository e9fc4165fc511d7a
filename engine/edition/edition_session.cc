// The end of a host session, and the search for where a jump command landed.
#include "engine/edition/edition_prompts.h"
#include "engine/core/run.h"
#include "engine/texts_core.h"
#include "engine/edition/titles.h"

namespace orikan {

void Run::EndSession() {
  v.section_code = 0;
  v.sig_olt_origin = kNoSection;
  // Without sequential mode the pass ends here; with it the next session
  // follows in the main-menu area. The reading below sets the flag again
  // only when the session log runs out.
  v.end_of_input = !v.sequential_mode;
  ReadLines(5);
}

void Run::FindJumpLanding() {
  ShortText& line = v.current_line;
  // Read at least one line, up to the list's number-or-command prompt.
  auto pass_mail_list = [&] {
    do {
      ReadLines(1);
    } while (!BeginsWith(line, text::kCommandPromptStem) && !v.end_of_input);
  };
  v.section_code = 0;

  // The line already current counts: a title right after the jump is taken.
  while (!IsServiceTitle(line) && !IsMailScreen(line) && !v.end_of_input) {
    ReadLines(1);
  }

  // The mail screens, with their fixed opening lines passed over: a mail
  // list up to its prompt, the others by their known lengths.
  if (BeginsWith(line, text::kArrivedMailList)) {
    v.section_code = 1;
    pass_mail_list();
    return;
  }
  if (Is(line, text::kRecipientPrompt)) {
    v.section_code = 1;
    ReadLines(4);
    return;
  }
  if (BeginsWith(line, text::kSentMailList)) {
    v.section_code = 1;
    pass_mail_list();
    return;
  }
  if (Is(line, text::kAtesakiMenuTitle)) {
    v.section_code = 1;
    ReadLines(6);
    return;
  }
  if (Is(line, text::kHuzaiMenuTitle)) {
    v.section_code = 1;
    ReadLines(5);
    return;
  }

  // A title: a form the title table does not know is passed over like any
  // other line.
  TitleLookup(line, v.section_code, v.title_count);
  while (v.section_code == kNoSection && !v.end_of_input) {
    ReadLines(1);
    TitleLookup(line, v.section_code, v.title_count);
  }
  if (v.end_of_input) return;

  ReadLines(v.title_skip_lines[v.section_code]);
  if (v.section_code == 2) v.sig_olt_origin = kNoSection;
}

}  // namespace orikan
