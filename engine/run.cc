// The run driver and the run's console and file helpers.
#include "engine/run.h"

#include <cerrno>

#include "engine/stdlib.h"
#include "engine/texts_core.h"

namespace orikan {

Run::Run(Env& e, Console& c, RunInputs in)
    : inputs(std::move(in)), env(e), console(c) {}

Run::~Run() { FlushAllQuietly(); }

// ----- console -----

int Run::PollKey() { return console.PollKey(); }

void Run::HitAnyKey(int code) {
  PrintLine(text::kHitAnyKey);
  if (code != kContinueCode) FlushAllQuietly();  // nothing lost while waiting
  console.Flush();
  console.WaitKey();
  if (code == kContinueCode) return;
  throw RunStop(pending_stop_kind_);
}

void Run::Print(std::string_view t) { console.Write(t); }

void Run::PrintLine(std::string_view t) {
  console.Write(t);
  console.Write("\r\n");
}

void Run::EndLine() { console.Write("\r\n"); }

void Run::MoveBack(int columns) {
  int column = console.Column() - columns;
  console.SetCursor(column < 0 ? 0 : column, console.Row());
}

// ----- files -----

bool Run::OpenTextFile(TextFile& file, std::string_view name, char mode) {
  OpenMode m = mode == 'r'   ? OpenMode::kRead
               : mode == 'w' ? OpenMode::kCreate
                             : OpenMode::kAppend;
  return file.Open(env, name, m);
}

bool Run::FileExists(std::string_view name) { return env.FileExists(name); }

int64_t Run::FileSizeOf(std::string_view name) { return env.FileSize(name); }

void Run::DeleteFile(std::string_view name) {
  int error = 0;
  errno = 0;
  if (!env.Delete(name, &error))
    throw MakeIoFailure(error, kPlaceDelete, name);
}

void Run::RenameFile(std::string_view from, std::string_view to) {
  int error = 0;
  errno = 0;
  if (!env.Rename(from, to, &error))
    throw MakeIoFailure(error, kPlaceRename, from);
}

bool Run::SameFile(std::string_view path, std::string_view other) {
  return env.SameFile(path, other);
}

void Run::FlushAllQuietly() {
  for (TextFile* f : {&main_file, &mail_file, &olt_file, &id_list_file,
                      &today_log_file, &forum_file, &plaza_file, &work_out}) {
    try {
      f->Flush();
    } catch (const IoFailure&) {
      // The stop is already under way; the file keeps what reached it.
    }
  }
}

void Run::IoErrorReport(const IoFailure& failure) {
  const std::string report = IoFailureReport(failure);
  EndLine();
  PrintLine(report);
  console.Flush();
  FlushAllQuietly();
  RunStop stop(RunStop::kIoError, failure.code, report);
  stop.io_file = failure.file;
  stop.io_os_error = failure.os_error;
  throw stop;
}

// ----- the run -----

void Run::RunConversion() {
  try {
    RunSteps();
  } catch (const IoFailure& failure) {
    IoErrorReport(failure);
  }
}

void Run::RunSteps() {
  console.Open(text::kConsoleTitle);
  PrepareRun();
  CheckRunFiles();
  CheckDiskSpace();
  PrintBanner();
  if (v.has_sub_forum_menu_list) PrintLine(text::kSubForumCheck);

  // An OLT temporary file left by an interrupted run is never carried on.
  ShortText leftover = v.output_directory;
  leftover += "olttmp.$$$";
  if (FileExists(leftover)) DeleteFile(leftover);

  v.title_count = 2;
  const bool long_lines = ScanSigs();
  CheckScannedForumFiles();
  if (long_lines) CheckLongLines();

  OpenRunFiles();
  Print(text::kLogFileEdition);
  NextTabStop();
  StartProgressCount();

  v.section_code = 0;
  DispatchLine();
  while (!v.end_of_input) {
    int code = v.section_code;
    if (code == 1) {
      MailSection();
    } else if (code == 2) {
      OltSection();
    } else if (code >= 3 && code <= v.title_count) {
      ForumSection();
    } else {
      MainSection();
    }
  }

  CloseSectionFiles();
  RemoveSmallFiles();
  DeleteRewrittenCopy();
  EndLine();

  // The session log keeps its name until everything is on the disk: a run
  // cut short from here on is redone whole by the next run, which finds the
  // log where it was. The ID listings read it under that name.
  if (FileExists(v.section_file_name[2])) EditOltFile(v.section_file_name[2]);
  if (v.list_article_ids) CollectArticleIds(OriginalLogPath());
  if (v.list_olt_ids) CollectOltIds(OriginalLogPath());
  if (v.AnyIdListing()) id_list_file.Close();
  if (v.today_log_enabled) today_log_file.Close();
  SyncWrittenFiles();
  CheckStopRequest();
  if (!inputs.keep_log) BackupSessionLog();
  HitAnyKey(kContinueCode);
}

void Run::StopAfterPass() {
  EndLine();
  PrintLine(text::kAbortLine);
  work_in.CloseQuietly();
  work_out.CloseQuietly();
  // A half-made edition is of no use: the next run edits the talks anew.
  ShortText edited = v.output_directory;
  edited += "olttmp2.$$$";
  if (env.EntryExists(edited)) {
    int ignored = 0;
    env.Delete(edited, &ignored);
  }
  pending_stop_kind_ = RunStop::kUserAbort;
  HitAnyKey(kEndCode);
  throw RunStop(RunStop::kUserAbort);  // not reached: HitAnyKey throws
}

}  // namespace orikan
