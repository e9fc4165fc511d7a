// The section dispatch: after every line, decide whether the session moved
// to another section, and tell the running editor when its section is over.
// Also the editor of the main-menu area, whose lines go to main.log.
#include "engine/edition/edition_prompts.h"
#include "engine/core/run.h"
#include "engine/texts_core.h"
#include "engine/edition/titles.h"

namespace orikan {

void Run::DispatchLine() {
  // A quotation never moves the session, whatever it quotes.
  if (IsQuotedLine(v.current_line)) return;

  // The forum list after the SIG menu title is passed over, unwritten.
  if (v.section_code == 0 && Is(v.current_line, text::kSigListTitle)) {
    int scratch = 0;
    do {
      ReadLines(1);
    } while (!IsCommandAnswer(v.current_line, 'M') &&
             !TitleLookup(v.current_line, scratch, v.title_count) &&
             !v.end_of_input);
  }

  if (IsSessionEnd(v.current_line)) {
    EndSession();
    v.section_done = true;
    return;
  }
  if (IsMainTitle(v.current_line)) {
    v.section_code = kMainTitleMet;
    return;
  }
  if (IsOltTitle()) {
    if (v.section_code != 2) v.sig_olt_origin = v.section_code;
    v.section_code = 2;
    if (!IsShortOltTitle(v.current_line)) v.sig_olt_origin = kNoSection;
    return;
  }

  // Leaving mail with M: the title two lines on names where the session went.
  if (v.section_code == 1 && IsCommandAnswer(v.current_line, 'M')) {
    ReadLines(2);
    int found = 0;
    v.section_code = TitleLookup(v.current_line, found, v.title_count) ? found : 1;
  }
  if (Is(v.current_line, v.title_table[1])) v.section_code = 1;
  if (IsJumpCommand(v.current_line)) {
    ReadLines(1);
    FindJumpLanding();
  }
}

void Run::AdvanceAndDispatch(int code) {
  if (v.end_of_input) {
    v.section_done = true;
    return;
  }
  // Only an unquoted jump command stays current, for DispatchLine to follow;
  // a move notice or a quoted jump is read past, so no line is seen twice.
  if (!IsHeldForDispatch(v.current_line)) ReadLines(1);
  DispatchLine();
  v.section_done = v.section_code != code || v.end_of_input;
}

void Run::SkipLines() {
  if (v.skip_count > 0 && !IsHeldForDispatch(v.current_line)) {
    ReadLines(v.skip_count);
  }
  v.skip_count = 0;
}

void Run::EndStep(TextFile& file, int code) {
  if (v.skip_count == 0) {
    WriteOutputLine(file, v.current_line);
  } else {
    SkipLines();
  }
  AdvanceAndDispatch(code);
}

void Run::MainSection() {
  v.skip_count = 0;
  if (v.section_code == kMainTitleMet || IsMainTitle(v.current_line)) {
    ReadLines(v.title_skip_lines[0]);
    v.section_code = 0;
  }
  v.section_done = false;
  while (!v.section_done) MainSectionStep();
}

void Run::MainSectionStep() {
  ShortText& line = v.current_line;

  if (!IsMainTitle(line) && IsServiceTitle(line)) {
    int found = 0;
    if (TitleLookup(line, found, v.title_count)) {
      v.section_code = found;  // 1 or more: main-menu titles are excluded
      v.section_done = true;
      return;
    }
    // A service the title table does not know: passed over up to the next
    // known title or the session end.
    bool known = false;
    do {
      ReadLines(1);
      known = TitleLookup(line, v.section_code, v.title_count);
    } while (!known && !IsSessionEnd(line) && !v.end_of_input);
    if (!known) v.section_code = kNoSection;
    if (IsSessionEnd(line)) EndSession();
    if (v.section_code != 0 || v.end_of_input) {
      v.section_done = true;
      return;
    }
  }

  if (IsMainTitle(line)) ReadLines(v.title_skip_lines[0]);

  HandleCommandPrompts(main_file);

  if (BeginsWith(line, text::kProfileQuestionHalf) ||
      BeginsWith(line, text::kProfileQuestionFull)) {
    v.skip_count = 1;
  }
  if (v.end_of_input) {
    v.section_done = true;
    return;
  }
  if (BeginsWith(line, text::kNoticeQuestion)) v.skip_count = 1;

  EndStep(main_file, 0);
}

}  // namespace orikan
