// The OLT section: copies every talk raw into olttmp.$$$ between marker
// lines of its own and the OLT plaza into oltb.log; and the OLT file
// edition, which turns olttmp.$$$ into olt.log after the main pass.

#include "engine/edition/edition_prompts.h"
#include "engine/control/olt_ahead.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/control/talk_formatter.h"
#include "engine/texts_core.h"
#include "engine/texts_sections.h"
#include "engine/edition/titles.h"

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

// The marker block of three lines around `text` in olttmp.$$$.
void WriteMarked(Run& run, std::string_view text) {
  run.olt_file.WriteLine(text::kOltMarker);
  run.olt_file.WriteLine(text);
  run.olt_file.WriteLine(text::kOltMarker);
}

// A SIG OLT's header: the forum it was entered from, between rules.
void WriteSigHeader(Run& run) {
  run.olt_file.WriteLine(text::kOltMarker);
  run.olt_file.WriteLine(text::kOltSigHeaderRule);
  ShortText name_line = text::kOltSigHeaderName;
  const int origin = run.v.sig_olt_origin;
  if (origin >= 0 && origin < kTitleEntries)
    name_line += run.v.title_table[origin];
  run.olt_file.WriteLine(name_line);
  run.olt_file.WriteLine(text::kOltSigHeaderRule);
  run.olt_file.WriteLine(text::kOltMarker);
}

// Reads past the OLT menus, unwritten, up to a line the section acts on.
void ScanOltMenus(Run& run) {
  do {
    run.ReadLines(1);
  } while (!run.v.end_of_input && !IsScanStop(run, run.v.current_line));
}

// How a visit of the OLT plaza ended.
enum class PlazaEnd {
  kLogEnd,    // the session log ended inside it
  kOltTitle,  // at an OLT title: the section scans on
  kLeft,      // the section was left; no footer
  kTalk,      // at a line that starts a talk
};

// The plaza, from its title on, into oltb.log (appended to when it exists).
PlazaEnd CopyPlaza(Run& run, const ShortText& plaza_name) {
  Vars& v = run.v;
  if (!run.ResumeKeptFile(run.plaza_file, plaza_name)) {
    if (!run.OpenToAppend(run.plaza_file, plaza_name))
      run.FileAccessStop(plaza_name);
    run.NoteVisitFile(run.plaza_file);
  }
  run.WriteHeader(run.plaza_file);
  v.section_done = false;
  bool exhausted = false;
  do {
    run.HandleCommandPrompts(run.olt_file);
    if (IsPlazaMenuLine(v.current_line)) v.skip_count = 1;
    if (v.end_of_input) {
      exhausted = true;
      break;
    }
    run.EndStep(run.plaza_file, v.section_code);
  } while (!v.section_done && !run.IsOltTitle());
  run.KeepOrClose(run.plaza_file);
  if (exhausted) return PlazaEnd::kLogEnd;
  if (run.IsOltTitle()) return PlazaEnd::kOltTitle;
  if (v.section_code != kOltSection) return PlazaEnd::kLeft;
  return PlazaEnd::kTalk;
}

// A talk (after the greeting, or a service title that is not coded): copied
// verbatim up to the next OLT title, then its trailer; the greeting itself
// is not.
void CopyTalk(Run& run) {
  Vars& v = run.v;
  run.ReadLines(1);
  do {
    run.olt_file.WriteLine(v.current_line);
    run.ReadLines(1);
  } while (!run.IsOltTitle() && !v.end_of_input);
  WriteMarked(run, text::kOltTalkTrailer);
}

// How olttmp.$$$ reaches olt.log.
enum class CopyKind {
  kRawTalks,  // unedited: empty lines left out, the marker byte stripped,
              // every line to today's log as well
  kEdited,    // the edition: every line as it is (today's log has them)
};

// Copies the open work_in to the open work_out line by line; closes both.
void CopyToOltLog(Run& run, CopyKind kind) {
  ShortText line;
  while (!run.work_in.AtEnd()) {
    run.CheckStopRequest();
    run.work_in.ReadLine(line);
    if (kind == CopyKind::kEdited) {
      run.work_out.WriteLine(line);
      continue;
    }
    if (line.empty()) continue;
    if (line.At(1) == kMarkerByte) line.Delete(1, 1);
    run.WriteOutputLine(run.work_out, line);
  }
  run.work_in.Close();
  run.work_out.Close();
}

// Whether olt.log exists is decided by its directory entry: an olt.log that
// cannot be written is never replaced, its append fails instead.
bool OltLogExists(Run& run, const ShortText& olt_log) {
  return run.env.EntryExists(olt_log);
}

// Without the edition: olttmp.$$$ becomes olt.log, or is appended to it.
void AppendUnedited(Run& run, std::string_view tmp_name,
                    const ShortText& olt_log) {
  if (!run.OpenTextFile(run.work_in, tmp_name, OpenMode::kRead))
    run.FileAccessStop(tmp_name);
  if (!OltLogExists(run, olt_log)) {
    run.work_in.Close();
    run.RenameFile(tmp_name, olt_log);
    return;
  }
  if (!run.OpenTextFile(run.work_out, olt_log, OpenMode::kAppend))
    run.FileAccessStop(olt_log);
  run.Print(text::kOltAppending);
  run.NextTabStop();
  CopyToOltLog(run, CopyKind::kRawTalks);
  run.DeleteFile(tmp_name);
  run.Print(text::kOltStepEnd);
  run.EndLine();
}

// Whether a work file can be made at `name` now (OpenMode::kCreateTemp):
// nothing stands there that a new file may not replace, as for a rename
// onto it (a directory or a read-only file may not be replaced; a link of
// any kind may), in a folder that takes new entries.
bool CanMakeWorkFile(Run& run, const ShortText& name) {
  return run.env.CanRename(name, name);
}

// The edition made ahead, taken where it would have been made: its count
// shown, its file made olttmp2.$$$, its lines appended to today's log
// (cut after whole lines, with a stop check before each piece).
void TakeEditionMadeAhead(Run& run, const ShortText& edited_name) {
  OltEditionAhead& ahead = *run.olt_ahead;
  run.NoteWorkFileMade(edited_name);  // named already: a stop removes it
  run.CheckStopRequest();
  if (ahead.shown() && !run.v.ignore_edition_no) {
    CounterField count;  // as the formatter's first count finds it
    count.Show(run.console, ahead.count());
  }
  if (run.v.today_log_enabled) {
    File* lines = ahead.TodayLines();
    if (lines == nullptr)
      throw MakeIoFailure(kIoReadError, kPlaceRead, run.inputs.today_log);
    run.AppendRecordsFrom(*lines, run.inputs.today_log, run.today_log_file);
  }
  run.StopOltEditionAhead();
}

// The edition made here: olttmp.$$$ formatted into `edited_name`.
void EditTalks(Run& run, std::string_view tmp_name,
               const ShortText& edited_name) {
  if (!run.OpenTextFile(run.work_in, tmp_name, OpenMode::kRead))
    run.FileAccessStop(tmp_name);
  if (!run.OpenTextFile(run.work_out, edited_name, OpenMode::kCreateTemp))
    run.FileAccessStop(edited_name);
  BeginEdition(run.work_in, run.work_out, run.v.separator_line);
  EditedFileSink sink(run, run.work_out);
  TalkFormatter formatter(
      run.work_in, sink,
      run.v.ignore_edition_no ? nullptr : &run.counting_console_);
  while (!formatter.AtEnd()) {
    run.CheckStopRequest();
    formatter.FormatTalkLine();
  }
}

// The edition: olttmp.$$$ formatted into `edited_name` (or the edition
// made ahead taken), its running count on the console; olttmp.$$$ is
// deleted afterwards.
void FormatTalks(Run& run, std::string_view tmp_name,
                 const ShortText& edited_name) {
  run.Print(text::kOltFileEdition);
  run.NextTabStop();
  run.Print("     ");  // the formatter's running count overwrites these
  if (run.FileExists(edited_name)) run.DeleteFile(edited_name);
  // The edited file is made afresh at its name, or the edition made ahead
  // is given that name: a directory or a read-only file still standing
  // there refuses both alike, so the stop comes here, before any count.
  if (!CanMakeWorkFile(run, edited_name)) run.FileAccessStop(edited_name);
  if (run.olt_ahead && run.olt_ahead->Finish() &&
      run.olt_ahead->NameEdition(edited_name)) {
    TakeEditionMadeAhead(run, edited_name);
  } else {
    run.StopOltEditionAhead();  // made here instead
    EditTalks(run, tmp_name, edited_name);
  }
  run.NextTabStop();
  run.Print(text::kOltStepEnd);
  run.EndLine();
  run.work_in.Close();
  run.work_out.Close();
  run.DeleteFile(tmp_name);
}

// The edited talks appended to an existing olt.log.
void AppendEdited(Run& run, const ShortText& edited_name,
                  const ShortText& olt_log) {
  run.Print(text::kOltAppending);
  run.NextTabStop();
  if (!run.OpenTextFile(run.work_in, edited_name, OpenMode::kRead))
    run.FileAccessStop(edited_name);
  if (!run.OpenTextFile(run.work_out, olt_log, OpenMode::kAppend))
    run.FileAccessStop(olt_log);
  // Plain copy: today's log received these lines during the edition.
  CopyToOltLog(run, CopyKind::kEdited);
  run.Print(text::kOltStepEnd);
  run.EndLine();
  run.DeleteFile(edited_name);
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

  if (v.sig_olt_origin != kNoSection) WriteSigHeader(*this);

  for (;;) {
    ScanOltMenus(*this);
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
      const PlazaEnd end = CopyPlaza(*this, plaza_name);
      if (end == PlazaEnd::kLogEnd) break;
      if (end == PlazaEnd::kOltTitle) continue;
      if (end == PlazaEnd::kLeft) return;
    }
    if (v.end_of_input) break;
    CopyTalk(*this);
  }

  if (v.sig_olt_origin != kNoSection) {
    WriteMarked(*this, text::kOltSigFooter);
    v.sig_olt_origin = kNoSection;
  }
}

void Run::StartOltEditionAhead() {
  if (v.not_edition_olt_file || !olt_file.is_open()) return;
  OltEditionAhead::Job job;
  job.directory.assign(v.output_directory.view());
  job.today = v.today_log_enabled;
  job.separator_line.assign(v.separator_line.view());
  olt_ahead = OltEditionAhead::Start(env, std::move(job));
  if (!olt_ahead) return;  // the edition is made at its turn
  const std::string name = olt_file.path();
  const OpenMode mode = olt_file.mode();
  olt_file.Adopt(olt_ahead->Tap(olt_file.Release()), name, mode);
  olt_file.set_write_behind(write_behind_.get());
}

void Run::StopOltEditionAhead() { olt_ahead.reset(); }

void Run::EditOltFile(std::string_view tmp_name) {
  const ShortText olt_log = InOutputDirectory(*this, "olt.log");
  if (v.not_edition_olt_file) {
    AppendUnedited(*this, tmp_name, olt_log);
    return;
  }
  const ShortText edited_name = InOutputDirectory(*this, "olttmp2.$$$");
  FormatTalks(*this, tmp_name, edited_name);
  if (!OltLogExists(*this, olt_log)) {
    RenameFile(edited_name, olt_log);
    return;
  }
  AppendEdited(*this, edited_name, olt_log);
}

}  // namespace orikan
