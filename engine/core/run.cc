// The run driver and the run's console and file helpers.
#include "engine/core/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/control/control_idlist.h"
#include "engine/control/olt_ahead.h"
#include "engine/core/shown_path.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"

namespace orikan {

Run::Run(Env& e, Console& c, RunInputs in)
    : log_env_(e), inputs(std::move(in)), env(log_env_), counting_console_(c),
      console(counting_console_) {}

Run::~Run() {
  StopLinesAhead();  // its thread may be taking records into ids_tap_
  // Everything handed over reaches its file while the files still exist.
  if (write_behind_) write_behind_->WaitForAllQuietly();
  counting_console_.Settle();  // the screen shows the last count
  FlushAllQuietly();
}

// ----- console -----

void Run::WaitForKey() {
  keeping_stop_message_ = false;  // the message ends where the wait begins
  PrintLine(text::kHitAnyKey);
  console.Flush();
  console.WaitKey();
}

void Run::StopWorkAhead() {
  StopLinesAhead();  // before the records it may be making go
  StopIdListingsAhead();
  StopOltEditionAhead();
}

void Run::RemoveWorkFiles() {
  // Only what this run made: a file in the way that was there before is
  // never removed.
  for (std::string_view name : kWorkFileNames) {
    ShortText path = v.output_directory;
    path += name;
    const auto it =
        std::find(created_files_.begin(), created_files_.end(), path.view());
    if (it == created_files_.end()) continue;
    created_files_.erase(it);
    int ignored = 0;
    env.Delete(path, &ignored);  // the stop is under way; gone is gone
  }
}

void Run::Stop(RunStop::Kind kind) {
  StopWorkAhead();  // its files are gone before the wait
  RemoveWorkFiles();
  keeping_stop_message_ = false;
  PrintLine(text::kHitAnyKey);
  FlushAllQuietly();  // nothing lost while waiting
  console.Flush();
  console.WaitKey();
  RunStop stop(kind);
  stop.message = std::move(stop_message_);
  stop.message_parts = std::move(stop_parts_);
  throw stop;
}

void Run::BeginStopMessage() { keeping_stop_message_ = true; }

namespace {

// A message is a few lines; a runaway one is cut rather than grown.
constexpr size_t kMaxMessage = 1024;

}  // namespace

void Run::KeepForStopMessage(std::string_view t) {
  KeepStopPart(t, false);
  for (char c : t) {
    if (stop_message_.size() >= kMaxMessage) return;
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n') {
      if (!stop_message_.empty() && stop_message_.back() != ' ')
        stop_message_ += ' ';
    } else if (b >= 0x20 && b != 0x7F) {
      stop_message_ += c;
    }
  }
}

void Run::KeepPathForStopMessage(std::string_view shown,
                                 std::string_view native) {
  KeepStopPart(native, true);
  for (char c : shown) {
    if (stop_message_.size() >= kMaxMessage) return;
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) stop_message_ += c;  // a path ends no line
  }
}

void Run::KeepStopPart(std::string_view bytes, bool native) {
  for (char c : bytes) {
    if (stop_parts_size_ >= kMaxMessage) return;
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' && !native) {
      // A line end joins the lines with one space, as in `message`.
      if (stop_parts_.empty() || stop_parts_.back().bytes.back() == ' ')
        continue;
      c = ' ';
    } else if (b < 0x20 || b == 0x7F) {
      continue;  // never a control byte on a terminal, a path's included
    }
    if (stop_parts_.empty() || stop_parts_.back().native != native)
      stop_parts_.push_back(RunStop::MessagePart{{}, native});
    stop_parts_.back().bytes += c;
    ++stop_parts_size_;
  }
}

void Run::Print(std::string_view t) {
  console.Write(t);
  if (keeping_stop_message_) KeepForStopMessage(t);
}

void Run::PrintPath(std::string_view path) {
  const std::string shown =
      PathForConsole(path, inputs.name_codeset.c_str());
  console.Write(shown);
  if (keeping_stop_message_) KeepPathForStopMessage(shown, path);
}

void Run::PrintLine(std::string_view t) {
  Print(t);
  EndLine();
}

void Run::EndLine() {
  console.Write("\r\n");
  if (keeping_stop_message_) KeepForStopMessage("\n");
}

void Run::MoveBack(int columns) {
  int column = console.Column() - columns;
  console.SetCursor(column < 0 ? 0 : column, console.Row());
}

// ----- files -----

bool Run::OpenTextFile(TextFile& file, std::string_view name, OpenMode m) {
  if (!file.Open(env, name, m) &&
      !(FreeDescriptorsAfter(file.open_failure()) && file.Open(env, name, m)))
    return false;
  if (m != OpenMode::kRead) {
    NoteWritten(name);
    file.set_write_behind(write_behind_.get());
  }
  if (m == OpenMode::kCreateTemp) NoteCreated(name);
  return true;
}

bool Run::OpenToAppend(TextFile& file, std::string_view name) {
  const bool exists = FileExists(name);
  if (!OpenTextFile(file, name, exists ? OpenMode::kAppend : OpenMode::kCreate))
    return false;
  if (!exists) NoteCreated(name);
  return true;
}

void Run::NoteCreated(std::string_view name) {
  if (!MadeByRun(name)) created_files_.emplace_back(name);
}

bool Run::MadeByRun(std::string_view name) const {
  return std::find(created_files_.begin(), created_files_.end(), name) !=
         created_files_.end();
}

bool Run::ResumeKeptFile(TextFile& file, std::string_view name) {
  for (KeptFile& kept : kept_files_) {
    if (kept.held.file && kept.path == name) {
      file.Resume(kept.held, name, OpenMode::kAppend, write_behind_.get());
      return true;
    }
  }
  return false;
}

void Run::KeepOrClose(TextFile& file) {
  if (file.mode() != OpenMode::kAppend) {
    file.Close();
    return;
  }
  // A slot made here was not noted when opened: its bytes are not kept back.
  KeptFile& slot = KeptSlot(file.path());
  if (!slot.holds) file.HandOverBuffered();
  file.Hold(slot.held);
}

Run::KeptFile& Run::KeptSlot(std::string_view path) {
  for (KeptFile& kept : kept_files_) {
    if (!kept.held.file && kept.path == path) return kept;
  }
  KeptFile& slot = kept_files_.emplace_back();
  slot.path = path;
  return slot;
}

void Run::NoteVisitFile(const TextFile& file) {
  FileId id;
  const bool known = file.Identity(&id);
  bool apart = known;
  // The files open all pass long (olttmp.$$$ is made afresh: no other name
  // reaches it).
  for (const TextFile* other : {&main_file, &mail_file, &id_list_file,
                                &today_log_file}) {
    FileId other_id;
    if (other->is_open() && (!other->Identity(&other_id) || other_id == id))
      apart = false;
  }
  // The kept files open now (not this one's: it is being visited).
  for (KeptFile& kept : kept_files_) {
    if (!kept.held.file) continue;
    if (!known || !kept.known || kept.id == id) {
      HandOverHeld(kept, false);
      kept.holds = false;
      apart = false;
    }
  }
  KeptFile& slot = KeptSlot(file.path());
  slot.holds = apart;
  slot.known = known;
  slot.id = id;
}

void Run::HandOverHeld(KeptFile& kept, bool quietly) {
  TextFile::HandOver(kept.held, kept.path, write_behind_.get(), quietly);
}

void Run::CloseKeptFiles() {
  for (KeptFile& kept : kept_files_) HandOverHeld(kept, false);
  if (write_behind_) write_behind_->WaitForAll();  // their last bytes
  for (KeptFile& kept : kept_files_) {
    if (!kept.held.file) continue;
    std::unique_ptr<File> file = std::move(kept.held.file);
    if (write_behind_) write_behind_->Forget(file.get());
    errno = 0;
    if (!file->Close()) throw MakeIoFailure(kIoWriteError, kPlaceClose, kept.path);
  }
  kept_files_.clear();
}

bool Run::FreeDescriptorsAfter(int error) {
  if (error != kIoTooManyOpenFiles) return false;
  // Each kept file holds a descriptor between visits; closed, a later
  // visit opens it for appending again, and its bytes are the same.
  CloseKeptFiles();
  return true;
}

bool Run::FileExists(std::string_view name) {
  return Ask(&Env::FileExists, name);
}

bool Run::LogExists(std::string_view name) {
  return Ask(inputs.keep_log ? &Env::CanReadFile : &Env::FileExists, name);
}

bool Run::Ask(bool (Env::*ask)(std::string_view, int*), std::string_view name) {
  int error = 0;
  if ((env.*ask)(name, &error)) return true;
  if (FreeDescriptorsAfter(error) && (env.*ask)(name, &error)) return true;
  // A file that may be there is never taken for absent: an append would
  // become a create over it, a probe would empty it, a step would be
  // skipped.
  if (error != 0) throw MakeIoFailure(error, kPlaceExists, name);
  return false;
}

int64_t Run::FileSizeOf(std::string_view name) { return env.FileSize(name); }

void Run::DeleteFile(std::string_view name) {
  int error = 0;
  errno = 0;
  if (!env.Delete(name, &error))
    throw MakeIoFailure(error, kPlaceDelete, name);
  ForgetWritten(name);  // gone on purpose: nothing of it to sync
}

void Run::RenameFile(std::string_view from, std::string_view to) {
  int error = 0;
  errno = 0;
  const bool made = !env.EntryExists(to);
  if (!env.Rename(from, to, &error))
    throw MakeIoFailure(error, kPlaceRename, from);
  if (made) NoteCreated(to);
  ForgetWritten(from);
  NoteWritten(to);  // olt.log, made by a rename when it is new
}

void Run::ForgetWritten(std::string_view name) {
  const auto it = std::find(written_files_.begin(), written_files_.end(), name);
  if (it != written_files_.end()) written_files_.erase(it);
}

void Run::NoteWritten(std::string_view name) {
  if (std::find(written_files_.begin(), written_files_.end(), name) ==
      written_files_.end()) {
    written_files_.emplace_back(name);  // once per file, not per visit
  }
}

bool Run::SameFile(std::string_view path, std::string_view other) {
  return env.SameFile(path, other);
}

void Run::FlushAllQuietly() {
  for (TextFile* f : {&main_file, &mail_file, &olt_file, &id_list_file,
                      &today_log_file, &forum_file, &plaza_file, &work_out}) {
    // The stop is already under way; a file keeps what reaches it.
    f->FlushQuietly();
  }
  for (KeptFile& kept : kept_files_) HandOverHeld(kept, true);
  if (write_behind_) write_behind_->WaitForAllQuietly();  // the kept files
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

void Run::StartLinesAhead(const TextFile& input, LinesAhead::Kind kind) {
  StopLinesAhead();
  if (!env.WorksAhead() || !input.is_open()) return;
  // A handle of its own on the file, so that `input` stays as it is when
  // no thread can be had.
  int error = 0;
  // The scan's reading may be cut into lanes read at once; their records
  // wait in the output directory's files without a name.
  const LinesAhead::Split split{v.output_directory.view()};
  lines_ahead = LinesAhead::Start(
      env, env.Open(input.path(), OpenMode::kRead, &error), input.path(),
      input.lf_line_ends(), kind, main_lines_, scan_tests_.get(),
      kind == LinesAhead::Kind::kScanned ? &split : nullptr);
}

void Run::StopLinesAhead() { lines_ahead.reset(); }

// ----- the run -----

void Run::RunConversion() {
  try {
    try {
      RunSteps();
    } catch (const IoFailure& failure) {
      IoErrorReport(failure);
    }
  } catch (...) {
    StopWorkAhead();
    RemoveWorkFiles();
    counting_console_.Settle();  // whoever reads the screen next sees it
    throw;
  }
}

void Run::RunSteps() {
  write_behind_ = WriteBehind::Start(env);
  console.Open(text::kConsoleTitle);
  PrintLogPlace();
  PrepareRun();
  CheckRunFiles();
  CheckDiskSpace();
  PrintBanner();
  if (v.has_sub_forum_menu_list) PrintLine(text::kSubForumCheck);
  ChooseLineEnds();

  // Temporary files left by an interrupted run are never carried on.
  {
    ShortText leftover = v.output_directory;
    leftover += "olttmp.$$$";
    if (FileExists(leftover)) DeleteFile(leftover);
  }

  v.title_count = 2;
  const bool long_lines = ScanSigs();
  CheckScannedForumFiles();
  if (long_lines) CheckLongLines();

  IndexTitles();  // the table stays as the scan left it from here on
  OpenRunFiles();
  StartIdListingsAhead();
  main_lines_ = MainLines(v.long_lines_found, ids_tap_.get());
  StartLinesAhead(input_file, LinesAhead::Kind::kCleaned);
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
  ReadRestForIdRecords();

  CloseSectionFiles();
  RemoveSmallFiles();
  EndLine();

  // The session log keeps its name until everything is on the disk: a run
  // cut short from here on is redone whole by the next run, which finds the
  // log where it was. The ID listings read it under that name.
  if (FileExists(v.section_file_name[2])) EditOltFile(v.section_file_name[2]);
  StopOltEditionAhead();  // not wanted when there was nothing to edit
  CollectIdListings();
  if (v.AnyIdListing()) id_list_file.Close();
  if (v.today_log_enabled) today_log_file.Close();
  SyncWrittenFiles();
  CheckStopRequest();
  if (!inputs.keep_log) {
    CheckLogUnchanged();
    BackupSessionLog();
  }
  MakeUtf8Copies();
  MakeHtmlArchive();
  if (inputs.dry_run != nullptr) PrintDryRunTable();
  WaitForKey();
}

void Run::StopAfterPass() {
  EndLine();
  BeginStopMessage();
  PrintLine(text::kAbortLine);
  work_in.CloseQuietly();
  work_out.CloseQuietly();
  // A half-made edition is of no use: the stop removes it with the other
  // work files, and the next run makes it anew.
  Stop(RunStop::kUserAbort);
}

}  // namespace orikan
