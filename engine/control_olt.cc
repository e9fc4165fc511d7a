// The OLT section: copies every talk raw into olttmp.$$$ between marker
// lines of its own and the OLT plaza into oltb.log; and the OLT file
// edition, which turns olttmp.$$$ into olt.log after the main pass.
#include "engine/prompts.h"
#include "engine/run.h"
#include "engine/stdlib.h"
#include "engine/talk_formatter.h"
#include "engine/texts_core.h"
#include "engine/texts_sections.h"
#include "engine/titles.h"

namespace orikan {

namespace {

constexpr int kOltSection = 2;
constexpr int kCounterColumn = 24;
constexpr int kTitleColumn = 2;
constexpr char kMarkerByte = '`';

bool IsPlazaTitle(std::string_view line) {
  return Is(line, text::kOltPlazaTitle) || Is(line, text::kOltPlusPlazaTitle);
}

bool IsPlazaMenuLine(std::string_view line) {
  return Is(line, text::kOltPlazaMenu) || Is(line, text::kOltPlusPlazaMenu);
}

// Lines at which the scan of the OLT menus stops.
bool IsScanStop(const Run& run, std::string_view line) {
  return IsPlazaTitle(line) || Is(line, text::kOltGreeting) ||
         run.IsMainTitle(line) || IsServiceTitle(line) || IsMoveNotice(line) ||
         IsJumpCommand(line) || IsSessionEnd(line);
}

// The formatter writes through the run's two-target writer.
class EditedFileSink : public TalkFormatter::Sink {
 public:
  EditedFileSink(Run& run, TextFile& file) : run_(run), file_(file) {}
  void WriteLine(std::string_view line) override {
    run_.WriteOutputLine(file_, line);
  }

 private:
  Run& run_;
  TextFile& file_;
};

ShortText InOutputDirectory(const Run& run, std::string_view name) {
  ShortText path = run.v.output_directory;
  path += name;
  return path;
}

}  // namespace

void Run::OltSection() {
  v.skip_count = 0;
  const ShortText plaza_name = InOutputDirectory(*this, "oltb.log");

  EndLine();
  Print(text::kOltConsoleLabel);
  console.SetCursor(kCounterColumn, console.Row());
  Print(ProgressText());
  console.SetCursor(kTitleColumn, console.Row());
  Print(text::kOltTitle);
  PlaceAfterCounterAt24();

  if (v.sig_olt_origin != kNoSection) {
    olt_file.WriteLine(text::kOltMarker);
    olt_file.WriteLine(text::kOltSigHeaderRule);
    ShortText name_line = text::kOltSigHeaderName;
    if (v.sig_olt_origin >= 0 && v.sig_olt_origin < kTitleEntries)
      name_line += v.title_table[v.sig_olt_origin];
    olt_file.WriteLine(name_line);
    olt_file.WriteLine(text::kOltSigHeaderRule);
    olt_file.WriteLine(text::kOltMarker);
  }

  for (;;) {
    // Scan: the OLT menus are passed over unwritten.
    do {
      ReadLines(1);
    } while (!v.end_of_input && !IsScanStop(*this, v.current_line));
    if (v.end_of_input) break;
    const ShortText& line = v.current_line;
    if (IsMainTitle(line)) {
      v.section_code = 0;
      break;
    }
    if (IsMoveNotice(line) || IsJumpCommand(line)) {
      DispatchLine();
      break;
    }
    if (IsSessionEnd(line)) {
      EndSession();  // also ends a SIG OLT: no footer
      return;
    }
    if (IsCodedTitle(line)) {
      if (IsOltTitle()) continue;
      // A SIG OLT returns to its forum; any other visit leaves with -1 and
      // the main section examines the title.
      v.section_code = v.sig_olt_origin;
      break;
    }
    if (IsPlazaTitle(line)) {
      if (!ResumeKeptFile(plaza_file, plaza_name) &&
          !OpenTextFile(plaza_file, plaza_name,
                        FileExists(plaza_name) ? 'a' : 'w'))
        FileAccessStop(plaza_name);
      WriteHeader(plaza_file);
      v.section_done = false;
      bool exhausted = false;
      do {
        HandleCommandPrompts(olt_file);
        if (IsPlazaMenuLine(v.current_line)) v.skip_count = 1;
        if (v.end_of_input) {
          exhausted = true;
          break;
        }
        if (v.skip_count == 0) {
          WriteOutputLine(plaza_file, v.current_line);
        } else {
          SkipLines();
        }
        AdvanceAndDispatch(v.section_code);
      } while (!v.section_done && !IsOltTitle());
      KeepOrClose(plaza_file);
      if (exhausted) break;
      if (IsOltTitle()) continue;
      if (v.section_code != kOltSection) return;  // no footer
    }

    // A talk (the greeting, or a service title that is not coded): copied
    // verbatim up to the next OLT title; the greeting itself is not.
    if (v.end_of_input) break;
    ReadLines(1);
    do {
      olt_file.WriteLine(v.current_line);
      ReadLines(1);
    } while (!IsOltTitle() && !v.end_of_input);
    olt_file.WriteLine(text::kOltMarker);
    olt_file.WriteLine(text::kOltTalkTrailer);
    olt_file.WriteLine(text::kOltMarker);
  }

  if (v.sig_olt_origin != kNoSection) {
    olt_file.WriteLine(text::kOltMarker);
    olt_file.WriteLine(text::kOltSigFooter);
    olt_file.WriteLine(text::kOltMarker);
    v.sig_olt_origin = kNoSection;
  }
}

void Run::EditOltFile(std::string_view tmp_name) {
  const ShortText olt_log = InOutputDirectory(*this, "olt.log");
  // Whether olt.log exists is decided by its directory entry: an olt.log
  // that cannot be written is never replaced, its append fails instead.
  auto olt_log_exists = [&] { return env.EntryExists(olt_log); };

  if (v.not_edition_olt_file) {
    if (!OpenTextFile(work_in, tmp_name, 'r')) FileAccessStop(tmp_name);
    if (!olt_log_exists()) {
      work_in.Close();
      RenameFile(tmp_name, olt_log);
      return;
    }
    if (!OpenTextFile(work_out, olt_log, 'a')) FileAccessStop(olt_log);
    Print(text::kOltAppending);
    NextTabStop();
    ShortText line;
    while (!work_in.AtEnd()) {
      CheckStopRequest();
      work_in.ReadLine(line);
      if (line.empty()) continue;
      if (line.At(1) == kMarkerByte) line.Delete(1, 1);
      WriteOutputLine(work_out, line);
    }
    work_in.Close();
    work_out.Close();
    DeleteFile(tmp_name);
    Print(text::kOltStepEnd);
    EndLine();
    return;
  }

  const ShortText edited_name = InOutputDirectory(*this, "olttmp2.$$$");
  Print(text::kOltFileEdition);
  NextTabStop();
  Print("     ");  // the formatter's running count overwrites these
  if (FileExists(edited_name)) DeleteFile(edited_name);
  if (!OpenTextFile(work_in, tmp_name, 'r')) FileAccessStop(tmp_name);
  if (!OpenTextFile(work_out, edited_name, OpenMode::kCreateTemp))
    FileAccessStop(edited_name);
  WriteHeader(work_out);
  work_out.WriteLine("");

  // The empty line and the separator line at the top of olttmp.$$$.
  ShortText discarded;
  for (int i = 0; i < 2 && !work_in.AtEnd(); ++i) work_in.ReadLine(discarded);

  EditedFileSink sink(*this, work_out);
  TalkFormatter formatter(work_in, sink,
                          v.ignore_edition_no ? nullptr : &console);
  while (!formatter.AtEnd()) {
    CheckStopRequest();
    formatter.FormatTalkLine();
  }

  NextTabStop();
  Print(text::kOltStepEnd);
  EndLine();
  work_in.Close();
  work_out.Close();
  DeleteFile(tmp_name);

  if (!olt_log_exists()) {
    RenameFile(edited_name, olt_log);
    return;
  }
  Print(text::kOltAppending);
  NextTabStop();
  if (!OpenTextFile(work_in, edited_name, 'r')) FileAccessStop(edited_name);
  if (!OpenTextFile(work_out, olt_log, 'a')) FileAccessStop(olt_log);
  // Plain copy: today's log received these lines during the edition.
  ShortText line;
  while (!work_in.AtEnd()) {
    CheckStopRequest();
    work_in.ReadLine(line);
    work_out.WriteLine(line);
  }
  work_in.Close();
  work_out.Close();
  Print(text::kOltStepEnd);
  EndLine();
  DeleteFile(edited_name);
}

}  // namespace orikan
