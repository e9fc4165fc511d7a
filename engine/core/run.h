// Run: one conversion run of a session log. Holds the run state (Vars), the
// open files and the operations of every section, over an Env and a Console.
//
// The operations keep the names the host's behaviour is described with, so
// each can be read against its description. Implementations are split by
// unit: init.cc (setup, output files), edition_*.cc (line reader, prompts,
// command prompts, session end, jump landing), control_*.cc (dispatch and
// section editors, ID listings), titles.cc, overline.cc, sigscan.cc.
//
// Only what more than one unit uses is declared here; a unit's own helpers
// are file-local in its source.
//
// Stops: Stop and the run-time I/O error report throw RunStop (never caught
// inside the engine). Files are flushed and closed as the stop unwinds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/control_forum.h"
#include "engine/core/counter.h"
#include "engine/io/lines_ahead.h"
#include "engine/io/log_env.h"
#include "engine/io/main_lines.h"
#include "engine/core/short_text.h"
#include "engine/core/stdlib.h"
#include "engine/io/text_file.h"
#include "engine/core/vars.h"
#include "engine/io/write_behind.h"
#include "platform/console.h"
#include "platform/env.h"

namespace orikan {

// The run's own work files in the output directory: the probe, the talk
// files before their edition ends, and the long-line copy. A stop removes
// those the run made; none gets a UTF-8 copy.
inline constexpr std::string_view kWorkFileNames[] = {
    "olttmp.$$$", "olttmp2.$$$", "$orklog$.log", "$$$$$$$$.$$$"};

// The name each UTF-8 copy is written under, in the UTF-8 directory,
// before it replaces the earlier copy.
inline constexpr std::string_view kUtf8TempName = "$utf8$.$$$";
// The name each file of the HTML archive is written under, in the HTML
// directory, before it replaces the earlier one.
inline constexpr std::string_view kHtmlTempName = "$html$.$$$";

class IdRecordsTap;
class OltEditionAhead;

// How a run ended early. Thrown by Run::Stop and by the run-time I/O error
// report; caught only by the front end.
struct RunStop {
  enum Kind { kStopped, kUserAbort, kIoError };
  explicit RunStop(Kind k, int code = 0, std::string text = {})
      : kind(k), io_code(code), report(std::move(text)) {}
  Kind kind;
  int io_code = 0;          // for kIoError: the classic I/O error number
  std::string report;       // for kIoError: "Runtime error ..." (ASCII)
  std::string io_file;      // for kIoError: the failing file's name, if known
  int io_os_error = 0;      // for kIoError: its errno, 0 when none was given
  // What the console said about the stop, its lines joined by spaces
  // (Shift-JIS, control bytes left out); empty when nothing was said.
  std::string message;
  // The same message for a reader outside the console (standard error),
  // in its parts: Shift-JIS text as on the console, and each path it names
  // as the path's own native bytes (`native`), control bytes left out.
  struct MessagePart {
    std::string bytes;
    bool native = false;
  };
  std::vector<MessagePart> message_parts;
};

class Run {
  // The Env every file of the run is reached through (env below): the first
  // member, so that it outlives every file and thread that uses it.
  LogEnv log_env_;

 public:
  Run(Env& env, Console& console, RunInputs inputs);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The whole run, from the checks of its inputs to the final key. Returns
  // after a completed run; throws RunStop when the run ends early.
  void RunConversion();

  Vars v;
  RunInputs inputs;

  // ----- console (run.cc) -----
  int PollKey() { return counting_console_.PollKey(); }
  // Prints "--- Hit any key ---", flushes every file, waits for a key and
  // ends the run: throws RunStop of `kind` with the stop's message.
  [[noreturn]] void Stop(RunStop::Kind kind);
  // Prints "--- Hit any key ---" and waits for a key; the run goes on.
  void WaitForKey();
  void Print(std::string_view text);      // write without a line end
  void PrintLine(std::string_view text);  // text and a line end
  // Write a path (native bytes) as it reads in the locale's encoding, in
  // the nearest Shift-JIS text (PathForConsole); the stop's message keeps
  // its own bytes for standard error. Every message that names a path
  // prints it so.
  void PrintPath(std::string_view path);
  void EndLine();                         // CR LF
  // From here to the stop, what is printed is the stop's message as well
  // (RunStop::message). Called by every stop before its message; a second
  // call while one is kept adds to it.
  void BeginStopMessage();
  void MoveBack(int columns);             // cursor left, not past column 0
  void NextTabStop();
  ShortText ProgressText();
  // Print ProgressText and put the cursor right after the line number.
  void StartProgressCount();
  // Put the cursor right after the line number of a progress text printed
  // at column 24 (the "o:", "s:", "g:" lines).
  void PlaceAfterCounterAt24();

  // ----- files (run.cc) -----
  // Open `name` in `mode`; false when it cannot be opened so. A file opened
  // for writing is one the run wrote (for the disk sync and the copies).
  bool OpenTextFile(TextFile& file, std::string_view name, OpenMode mode);
  // Append to `name` when it exists, otherwise create it (a file this run
  // made, see MadeByRun).
  bool OpenToAppend(TextFile& file, std::string_view name);
  // Whether `name` is a file that can be written (see Env::FileExists).
  // Absent is false; a question the system cannot answer is a run-time I/O
  // error (IoFailure), never taken for absence.
  bool FileExists(std::string_view name);
  // Whether the session log `name` is there to be read: with
  // --keep-log, a regular file that can be opened for reading (a log that
  // is only read may be read-only, on read-only media); otherwise as
  // FileExists. Unanswered questions as for FileExists.
  bool LogExists(std::string_view name);
  // Whether `name` did not exist when the run first opened it: created by
  // OpenToAppend, or one of the run's work files.
  bool MadeByRun(std::string_view name) const;
  int64_t FileSizeOf(std::string_view name);
  // Delete or rename; an unexpected failure is a run-time I/O error.
  void DeleteFile(std::string_view name);
  void RenameFile(std::string_view from, std::string_view to);
  // Whether `path` names the same file as `other` (see Env::SameFile).
  bool SameFile(std::string_view path, std::string_view other);

  // ----- line reader (edition_reader.cc) -----
  void ReadLines(int64_t n);
  [[noreturn]] void StopByKey();
  // Rewrite the line reader's counter in place (unless IgnoreEditionNo).
  void UpdateLineCounter();

  // ----- output files (init.cc) -----
  // The backup name of `path` into *backup; false when the name is refused.
  static bool BackupNameFor(std::string_view path, ShortText* backup);
  void OpenRunFiles();
  void WriteOutputLine(TextFile& file, std::string_view line);
  void WriteOutputLine(TextFile& file, const ShortText& line);
  void WriteHeader(TextFile& file);  // empty line and SeparatorLine, plainly
  void CloseSectionFiles();
  void RemoveSmallFiles();
  // The session log under its own name (the main pass reads it too).
  const ShortText& OriginalLogPath() const;
  // Flush every file a completed run wrote, and their directories, to the
  // disk; a failure is a run-time I/O error, and so is a file that is gone
  // when the run did not remove it itself.
  void SyncWrittenFiles();
  // Stop when the session log changed since the run began (a terminal
  // program still capturing into it): renamed, the lines added after the
  // passes read it would live only in the backup.
  void CheckLogUnchanged();
  // Rename the session log to its backup name: the last change of a
  // completed run.
  void BackupSessionLog();
  // Whether the session log has LF line ends (HasLfLineEnds); if so, says so
  // on the console. Every pass that reads the log then reads it that way.
  void ChooseLineEnds();

  // End every thread working ahead and remove its files (every stop).
  void StopWorkAhead();
  // Remove the work files this run made (olttmp.$$$, olttmp2.$$$, the
  // long-line copy, the probe, the held listing): every stop does, so a
  // stopped run leaves output files only.
  void RemoveWorkFiles();

  // ----- run setup: inputs, output directory, disk space (init.cc) -----
  void PrepareRun();
  // Refuse a session log that is no session log (SniffLog) before anything
  // is made; one saved as UTF-8 is from now on read as its Shift-JIS
  // (LogEnv). A log that cannot be read is left to CheckRunFiles.
  void CheckLogFormat();
  void CheckRunFiles();
  // Refuse, before any output file is written, an output file the run will
  // create or append to that cannot be opened so.
  void CheckOutputFiles();
  void CheckDiskSpace();
  void PrintBanner();
  // "･ session log 2/30: " and the log's path, when the call has several.
  void PrintLogPlace();
  // Open today's log: made afresh, or added to by a later run of the call
  // (RunInputs::append_today_log). False when it cannot be opened so.
  bool OpenTodayLog(std::string_view name);
  // Stop for a directory or file another run is using (its one-run lock).
  [[noreturn]] void BusyStop(std::string_view name);
  // Stop for an unusable output directory (or one too long for its files).
  [[noreturn]] void InvalidPathStop(std::string_view directory);
  [[noreturn]] void FileAccessStop(std::string_view name);
  // The invalid-name stop for a session log that is one of the run's files.
  [[noreturn]] void InvalidNameStop(std::string_view path);
  // Refuse a session log that is the file of a forum the SIG scan entered.
  void CheckScannedForumFiles();
  // A stop asked for from outside (SIGTERM, SIGHUP) during the after-pass:
  // the work files closed, the partial edition removed, then the stop.
  void CheckStopRequest() {
    if (console.StopRequested()) StopAfterPass();
  }
  [[noreturn]] void StopAfterPass();

  // ----- UTF-8 copies (utf8_copies.cc) -----
  // Refuse, before anything is written, a UTF-8 directory the copies
  // cannot be written into or whose copies would replace the run's files.
  void CheckUtf8Directory();
  // Take the UTF-8 directory's one-run lock, or stop when another run holds
  // it (at setup, before anything is written).
  void LockUtf8Directory();
  // After a completed run: a UTF-8 copy of every file the run wrote that
  // still exists, temporaries left out, each replacing the earlier copy in
  // one rename; then the console line with the count.
  void MakeUtf8Copies();

  // ----- HTML archive (html_archive.cc) -----
  // Refuse, before anything is written, an HTML directory the archive
  // cannot be written into or that is the output directory.
  void CheckHtmlDirectory();
  // Take the HTML directory's one-run lock, or stop when another run holds
  // it (at setup, before anything is written).
  void LockHtmlDirectory();
  // After a completed run (and its UTF-8 copies): the page of every output
  // file the run wrote, and of every other one whose page is missing or out
  // of date, the index and the style sheet, each replacing the earlier file
  // in one rename; then the console line with the count.
  void MakeHtmlArchive();
  // Stop when `target`, a file the archive is about to replace, is the
  // session log, its backup or a file of the run; or when a stop was asked.
  void CheckHtmlTarget(std::string_view target);

  // ----- dry run (dry_run_table.cc) -----
  // The table a completed dry run ends with: each file the run would have
  // written (there already or not, the lines and bytes it would add), the
  // forums of the SIG scan with their titles, and the session's time.
  void PrintDryRunTable();

  // ----- section title table (titles.cc) -----
  bool IsMainTitle(std::string_view line) const;
  bool TitleLookup(std::string_view line, int& code, int k) const;
  // Index the title table as the SIG scan left it, for the lookups of the
  // passes after it: each title under its length, so that a line is
  // compared only with the titles of its own length.
  void IndexTitles();

  // ----- section dispatch (control_dispatch.cc) -----
  void DispatchLine();
  void AdvanceAndDispatch(int code);
  void SkipLines();
  void MainSection();
  void MainSectionStep();
  // Common end of an editor step: write or skip, then AdvanceAndDispatch.
  void EndStep(TextFile& file, int code);

  // ----- mail (control_mail.cc) -----
  void MailSection();
  void PrintMailConsoleLine();

  // ----- OLT talks and their edition (control_olt.cc) -----
  void OltSection();
  void EditOltFile(std::string_view tmp_name);
  // Start making the edition ahead (OltEditionAhead) when the Env allows
  // it and the talks are edited; olt_file, just opened, is then written
  // through its tap.
  void StartOltEditionAhead();
  // End that thread and remove its files (every stop does, and the run
  // once the edition's turn is over).
  void StopOltEditionAhead();
  std::unique_ptr<OltEditionAhead> olt_ahead;

  // ----- forums (control_forum.cc) -----
  void ForumSection();
  void ForumStep();
  void CheckSubForumMenus();

  // ----- ID listings (control_idlist.cc) -----
  void CollectArticleIds(std::string_view backup_name);
  void CollectOltIds(std::string_view backup_name);
  // Both listings, with one pass over the log; id.lst ends as after
  // CollectArticleIds and then CollectOltIds.
  void CollectArticleAndOltIds(std::string_view log_name);
  // The ID listings the flags ask for, from the records made ahead when
  // they are complete, otherwise from the log.
  void CollectIdListings();
  // Make the listings' records from the main pass's lines as they are read
  // (IdRecordsTap), when files without a name can be made.
  void StartIdListingsAhead();
  // After a main pass that ended before the log's end: the rest of its
  // lines read for those records only, so that they hold the whole log.
  void ReadRestForIdRecords();
  // End that thread and remove its files (every stop does).
  void StopIdListingsAhead();
  // Append the lines (records) held in `held` (a file without a name, read
  // from where it stands; `name` for messages) to `to` (id.lst, today's
  // log), with stop checks between whole lines; a failure throws IoFailure.
  void AppendRecordsFrom(File& held, std::string_view name, TextFile& to);
  // A work file made under its name by work done ahead (File::Link): the
  // run's own from now on, written and made by it.
  void NoteWorkFileMade(std::string_view name) {
    NoteWritten(name);
    NoteCreated(name);
  }

  // ----- jump landing, session end (edition_session.cc), command prompts
  // (edition_command_prompts.cc) -----
  void FindJumpLanding();
  void HandleCommandPrompts(TextFile& file);
  void PassConferenceRoomMenu(TextFile& file);
  void PassConferenceMenu(TextFile& file);
  bool PassConferenceScreen(TextFile& file, std::string_view first,
                            std::string_view second);
  void EndSession();

  // ----- titles (titles.cc) -----
  bool IsOltTitle() const;

  // ----- long-line check (overline.cc) -----
  // The check's console steps; the main pass then breaks the long lines as
  // it reads them (MainLines), as the check's rewritten copy holds them.
  void CheckLongLines();

  // ----- SIG scan (sigscan.cc) -----
  bool ScanSigs();
  // The scan's Kbytes count on the console, when it moved on.
  void ShowScanKbytes();
  bool ScanNextLine();  // true when the log was at its end (nothing read)
  bool ScanInputAtEnd();  // the SIG scan's input has no line left
  void ScanStep();
  bool IsKnownTitle(std::string_view line) const;
  void CountMenuLines(int index);
  void CheckSigMenu();
  // Esc or Ctrl-C during a pre-pass: the abort line, `input` closed, then
  // the stop.
  [[noreturn]] void StopPrePassByKey(TextFile& input);

  // ----- files of the run -----
  // The run's output on its way to the files (WriteBehind): on a thread of
  // its own when the Env allows it, otherwise written at once. Before the
  // files: it outlives their last writes.
  std::unique_ptr<WriteBehind> write_behind_;
  TextFile input_file;     // the session log (or its rewritten copy)
  TextFile main_file;      // main.log
  TextFile mail_file;      // mail.log
  TextFile olt_file;       // olttmp.$$$
  TextFile id_list_file;   // id.lst
  TextFile today_log_file; // today's log
  TextFile forum_file;     // the forum being visited
  TextFile plaza_file;     // oltb.log
  // Forum files and oltb.log opened for appending stay open from the end of
  // that visit to the end of the pass, one open file per name, so a later
  // visit neither checks nor opens them again; CloseSectionFiles closes
  // them. A file a visit created is closed as before: its next visit opens
  // it for appending. Every write therefore lands at the file's true end.
  //
  // A kept file also keeps its buffer: the bytes of a visit that did not
  // fill a block wait for the next visit, so that the file is written in
  // whole blocks, not a small write per visit (a forum is visited often,
  // a few kilobytes each time). Where two names reach one file, or a kept
  // file is one the run writes under another name, none of them keeps
  // bytes back: each visit's bytes are handed over when it ends, in the
  // order they were written.
  struct KeptFile {
    std::string path;      // the name it was opened under, whole
    TextFile::Held held;   // open for appending, until closed
    bool holds = false;    // its buffer's bytes wait for its next visit
    bool known = false;    // `id` was told
    FileId id;
  };
  std::vector<KeptFile> kept_files_;
  // Take up the file kept under `name` in `file`; false when none is.
  bool ResumeKeptFile(TextFile& file, std::string_view name);
  // End a visit to `file`: kept when it was opened for appending (its
  // buffer too, where NoteVisitFile allowed it; otherwise handed over),
  // otherwise closed. A failing flush or close throws IoFailure.
  void KeepOrClose(TextFile& file);
  // Close every kept file; the first failure throws IoFailure.
  void CloseKeptFiles();
  // What `kept` holds goes out to its file (to write_behind_); quietly:
  // failures are not looked at.
  void HandOverHeld(KeptFile& kept, bool quietly);
  // The slot of `path` without an open file in kept_files_, made when
  // there is none.
  KeptFile& KeptSlot(std::string_view path);
  // A visit's file just opened (not taken up from kept_files_), before any
  // byte is written to it: whether its buffer may be kept with it, set
  // where KeepOrClose finds it. Kept files the same file as this one give
  // up keeping bytes back, what they hold going out first.
  void NoteVisitFile(const TextFile& file);
  // After an open or a question about a file that failed with the I/O
  // number `error`: when it failed for want of a descriptor, the kept files
  // are closed (CloseKeptFiles) and true tells the caller to try once more;
  // otherwise false, and nothing is done.
  bool FreeDescriptorsAfter(int error);
  TextFile work_in;        // after-pass and pre-pass inputs
  TextFile work_out;       // after-pass and pre-pass outputs
  // The lines of `input` (the SIG scan's, the long-line check's or the main
  // pass's input, just opened) read ahead as `kind`, on a thread of their
  // own, when the Env allows it; the pass then takes its lines from
  // lines_ahead instead of reading `input`, which stays open and unread.
  void StartLinesAhead(const TextFile& input, LinesAhead::Kind kind);
  // End that thread and close its file; every pass that started it does
  // at its end, and every stop.
  void StopLinesAhead();
  std::unique_ptr<LinesAhead> lines_ahead;

  Env& env;
  // Every console call goes through counting_console_, which may hold the
  // main pass's line number back (see CountingConsole).
  CountingConsole counting_console_;
  Console& console;

  // The forum section's state across the steps of a visit (control_forum.h).
  ForumState forum;

 private:
  // The Env's answer to `ask` (FileExists, CanReadFile) about `name`,
  // asked once more when descriptors ran short; an unanswered question
  // throws IoFailure.
  bool Ask(bool (Env::*ask)(std::string_view, int*), std::string_view name);
  void FlushAllQuietly();
  [[noreturn]] void IoErrorReport(const IoFailure& failure);
  void RunSteps();
  // The titles 1 to title_indexed_ by their lengths: bit i of
  // titles_of_size_[n] is set when title_table[i] has n bytes. Empty until
  // IndexTitles.
  int title_indexed_ = -1;
  std::array<uint64_t, ShortText::kMax + 1> titles_of_size_{};
  // The line counter as last written, for stepping it on.
  CounterField line_counter_field_;
  // The SIG scan's Kbytes value as last written.
  CounterField kbytes_field_;
  // The main pass's next line, read and cleaned; false at the end.
  bool NextInputLine(ShortText& line);
  // The ID listings' records made from the main pass's lines.
  std::unique_ptr<IdRecordsTap> ids_tap_;
  // The main pass has read the log's last line, so the records hold the
  // whole log (a pass that ends at the first logout sees only a part,
  // until ReadRestForIdRecords has read the rest).
  bool main_pass_at_end_ = false;
  // How the main pass reads its lines when they are read at their turn.
  MainLines main_lines_;
  // What the SIG scan asks of every line it reads, and the answers for the
  // line it read last (ScanNextLine).
  std::unique_ptr<ScanLineTests> scan_tests_;
  bool scan_candidate_ = false;
  bool scan_prompt_ = false;
  // The long-line check's console line.
  void PrintCheckLine();
  // The output directory's one-run lock, held to the end of the run.
  std::unique_ptr<DirLock> directory_lock_;
  // Every file opened for writing, in the order first opened; a file the
  // run deleted or renamed away leaves it.
  std::vector<std::string> written_files_;
  // The files this run made (MadeByRun): the only ones its small-file tidy
  // may remove.
  std::vector<std::string> created_files_;
  void NoteCreated(std::string_view name);
  void ForgetWritten(std::string_view name);
  // The session log's modification stamp and size when the run began.
  int64_t log_mtime_ns_ = 0;
  int64_t log_size_ = -1;
  // The one-run locks of the UTF-8 directory and of today's log.
  std::unique_ptr<DirLock> utf8_lock_;
  std::unique_ptr<DirLock> html_lock_;  // the HTML directory's
  // What the UTF-8 copies and the HTML archive share about their folders:
  // the output directory as a path ("./" for the current one); whether a
  // work file `temp_name` can be made and removed in `dir` (a failing close
  // throws IoFailure, with the file removed); the folder's one-run lock, or
  // the busy stop naming it as `typed`; whether `target` would replace the
  // session log, its backup or a file the run wrote.
  std::string OutputDirectoryPath() const;
  bool CanMakeWorkFileIn(const std::string& dir, std::string_view temp_name);
  void LockSideDirectory(const std::string& dir, std::string_view typed,
                         std::unique_ptr<DirLock>* lock);
  bool ReplacesRunFile(std::string_view target);
  std::unique_ptr<DirLock> today_lock_;
  // Bring the UTF-8 copy of `name` (a file of the run or of the output
  // directory) up to date; true when a copy was made.
  bool UpdateUtf8Copy(const std::string& name, const std::string& dir,
                      bool written);
  // The stop's message while one is being printed (BeginStopMessage).
  bool keeping_stop_message_ = false;
  std::string stop_message_;
  std::vector<RunStop::MessagePart> stop_parts_;
  size_t stop_parts_size_ = 0;
  // Keep console text (Shift-JIS) for the stop's message.
  void KeepForStopMessage(std::string_view text);
  // Keep a path: `shown` as the console has it, `native` as its own bytes.
  void KeepPathForStopMessage(std::string_view shown, std::string_view native);
  void KeepStopPart(std::string_view bytes, bool native);
  void NoteWritten(std::string_view name);
};

}  // namespace orikan
