// Run setup (flags, paths, the checks before any pass) and the output file
// set (headers, the two-target writer, end-of-pass tidying, the backup).
#include <string>
#include <utility>

#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"

namespace orikan {

namespace {

// The longest name the run puts into the output directory.
constexpr size_t kLongestOwnName = 12;
const char* const kOwnNames[] = {
    "main.log", "mail.log", "olttmp.$$$",   "olttmp2.$$$",  "oltb.log",
    "olt.log",  "id.lst",   "$orklog$.log", "$$$$$$$$.$$$",
};

// The directory part of `path`, "" for the current directory.
std::string_view DirectoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash + 1);
}

bool IsOldExtension(std::string_view three) {
  if (three.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    char c = three[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != "OLD"[i]) return false;
  }
  return true;
}

// Whether `path` is one of the run's own files in the output directory, or
// the name the UTF-8 copies or the HTML archive's files are made under.
bool IsRunOwnFile(Run& run, std::string_view path) {
  for (const char* own : kOwnNames) {
    ShortText full = run.v.output_directory;
    full += own;
    if (run.SameFile(path, full)) return true;
  }
  const std::pair<const std::string*, std::string_view> temps[] = {
      {&run.inputs.utf8_dir, kUtf8TempName},
      {&run.inputs.html_dir, kHtmlTempName}};
  for (const auto& [dir, name] : temps) {
    if (dir->empty()) continue;
    std::string temp = *dir;
    if (temp.back() != '/') temp += '/';
    temp += name;
    if (run.SameFile(path, temp)) return true;
  }
  return false;
}


}  // namespace

// ----- output files -----

bool Run::BackupNameFor(std::string_view path, ShortText* backup) {
  size_t slash = path.rfind('/');
  size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = path.substr(name_start);
  // A leading dot names a hidden file, not an extension.
  size_t dot = name.size() > 1 ? name.find('.', 1) : std::string_view::npos;
  std::string result(path.substr(0, name_start));
  if (dot == std::string_view::npos) {
    if (IsOldExtension(name)) return false;
    result.append(name).append(".old");
  } else {
    if (name.size() == dot + 4 && IsOldExtension(name.substr(dot + 1)))
      return false;
    result.append(name.substr(0, dot + 1)).append("old");
  }
  // A backup name that would be cut could name another file.
  if (result.size() > ShortText::kMax) return false;
  *backup = result;
  return true;
}

void Run::WriteHeader(TextFile& file) {
  file.WriteLine("");
  file.WriteLine(v.separator_line);
}

void Run::OpenRunFiles() {
  ShortText& sep = v.separator_line;
  sep = "*---------------------------  ";
  sep += FileTimeText(env, v.session_log_path);
  sep += "  ---------------------------*";

  for (int i = 0; i <= v.title_count; ++i) {
    ShortText full = v.output_directory;
    full += v.section_file_name[i];
    v.section_file_name[i] = full;
  }
  if (!OpenTextFile(input_file, v.session_log_path, OpenMode::kRead))
    FileAccessStop(v.session_log_path);
  input_file.set_lf_line_ends(v.lf_line_ends);
  TextFile* core[] = {&main_file, &mail_file, &olt_file};
  for (int i = 0; i < 3; ++i) {
    const ShortText& name = v.section_file_name[i];
    // olttmp.$$$ is the run's own temporary file, always made afresh.
    const bool opened =
        core[i] == &olt_file
            ? OpenTextFile(*core[i], name, OpenMode::kCreateTemp)
            : OpenToAppend(*core[i], name);
    if (!opened) FileAccessStop(name);
    if (core[i] == &olt_file) StartOltEditionAhead();  // before any byte
    WriteHeader(*core[i]);
  }
  if (v.AnyIdListing()) {
    if (!OpenToAppend(id_list_file, v.id_list_path))
      FileAccessStop(v.id_list_path);
  }
}

void Run::WriteOutputLine(TextFile& file, std::string_view line) {
  file.WriteLine(line);
  if (v.today_log_enabled) today_log_file.WriteLine(line);
}

void Run::WriteOutputLine(TextFile& file, const ShortText& line) {
  file.WriteLine(line);
  if (v.today_log_enabled) today_log_file.WriteLine(line);
}

void Run::CloseSectionFiles() {
  StopLinesAhead();
  CloseKeptFiles();
  for (TextFile* f : {&main_file, &mail_file, &olt_file}) {
    if (!f->is_open()) continue;
    f->WriteLine("");
    f->Close();
  }
  input_file.Close();
}

void Run::RemoveSmallFiles() {
  for (int i = 0; i <= v.title_count; ++i) {
    const ShortText& name = v.section_file_name[i];
    // A file that was there before the run is the user's, however small.
    if (!MadeByRun(name) || !FileExists(name) || FileSizeOf(name) >= 100)
      continue;
    TextFile probe;
    if (!OpenTextFile(probe, name, OpenMode::kRead)) continue;
    probe.Close();
    DeleteFile(name);
  }
}

const ShortText& Run::OriginalLogPath() const { return v.session_log_path; }

void Run::SyncWrittenFiles() {
  // Every file the run wrote (temporaries it removed are skipped), and the
  // directories whose entries it changed, all in one call so they can reach
  // the disk together.
  if (write_behind_) write_behind_->WaitForAll();
  std::vector<std::string> paths = written_files_;
  if (v.today_log_enabled) paths.emplace_back(DirectoryOf(inputs.today_log));
  paths.emplace_back(v.output_directory);
  size_t failed = 0;
  int error = 0;
  if (!env.SyncAll(paths, &failed, &error))
    throw MakeIoFailure(error, kPlaceSync, paths[failed]);
}

void Run::BackupSessionLog() {
  // The rename replaces an earlier backup in one step, so a failure leaves
  // both the session log and the old backup as they were.
  const ShortText log = OriginalLogPath();
  RenameFile(log, v.backup_log_path);
  // Make the rename itself durable. It has happened either way, so a
  // failure here changes nothing the user could act on.
  int ignored = 0;
  env.Sync(DirectoryOf(log), &ignored);
}

// ----- run setup -----

void Run::BusyStop(std::string_view name) {
  BeginStopMessage();
  Print(text::kDirectoryBusy);
  PrintPath(name);
  EndLine();
  Stop(RunStop::kStopped);
}

void Run::InvalidPathStop(std::string_view directory) {
  BeginStopMessage();
  Print(text::kInvalidPath);
  PrintPath(directory);
  EndLine();
  Stop(RunStop::kStopped);
}

void Run::InvalidNameStop(std::string_view path) {
  BeginStopMessage();
  Print("[");
  PrintPath(path);
  PrintLine(text::kInvalidNameTail);
  Stop(RunStop::kStopped);
}

void Run::PrepareRun() {
  v.sequential_mode = v.ignore_edition_no = v.not_edition_olt_file = false;
  v.list_article_ids = v.list_mail_ids = v.list_olt_ids = false;
  v.today_log_enabled = !inputs.today_log.empty();

  std::string directory = inputs.output_path;
  if (!directory.empty() && directory.back() != '/') directory += '/';
  v.output_directory = directory;

  uint16_t flags = inputs.flags;
  v.sequential_mode = flags & kSequentialMode;
  v.ignore_edition_no = flags & kIgnoreEditionNo;
  v.not_edition_olt_file = flags & kNotEditionOltFile;
  v.list_article_ids = flags & kListArticleIds;
  v.list_mail_ids = flags & kListMailIds;
  v.list_olt_ids = flags & kListOltIds;

  const std::string& log = inputs.log_file;
  v.session_log_path = log;

  v.has_sub_forum_menu_list = false;
  if (inputs.sub_forum_menu_list.size() <= ShortText::kMax) {
    v.sub_forum_menu_list_path = inputs.sub_forum_menu_list;
    TextFile list;
    if (!inputs.sub_forum_menu_list.empty() &&
        OpenTextFile(list, v.sub_forum_menu_list_path, OpenMode::kRead)) {
      v.has_sub_forum_menu_list = true;
      list.Close();
    }
  }

  // Paths are never cut: a directory too long for the run's own names is
  // refused before anything is created in it.
  if (directory.size() + kLongestOwnName > ShortText::kMax)
    InvalidPathStop(directory);
  // A session log that is one of the run's own files (today's log among
  // them) would be overwritten.
  if (log.size() > ShortText::kMax || IsRunOwnFile(*this, log) ||
      (v.today_log_enabled && SameFile(log, inputs.today_log)))
    InvalidNameStop(log);
  CheckLogFormat();  // before the locks, the probe and today's log

  // One run at a time in an output directory: two would delete each
  // other's temporary files and overwrite each other's new files. A
  // directory that cannot be opened is left to the probe to report.
  if (env.LockDirectory(v.output_directory, &directory_lock_) ==
      LockResult::kBusy)
    BusyStop(directory.empty() ? std::string_view("./") : directory);
  LockUtf8Directory();
  LockHtmlDirectory();

  if (!v.output_directory.empty()) {
    ShortText probe_name = v.output_directory;
    probe_name += "$$$$$$$$.$$$";
    TextFile probe;
    if (!OpenTextFile(probe, probe_name, OpenMode::kCreateTemp))
      InvalidPathStop(directory);
    probe.Close();
    DeleteFile(probe_name);
  }
  // The folders of the copies and of the archive are refused before
  // today's log is opened: a refused run leaves an earlier today's log as
  // it was.
  CheckUtf8Directory();
  CheckHtmlDirectory();

  if (v.today_log_enabled) {
    const std::string& today = inputs.today_log;
    // Today's log is emptied or added to: it must not be the session log, its
    // backup or one of the run's own files.
    ShortText backup;
    bool refused = today.size() > ShortText::kMax || SameFile(today, log) ||
                   (BackupNameFor(log, &backup) && SameFile(today, backup)) ||
                   IsRunOwnFile(*this, today);
    // Two runs writing one today's log would interleave their lines: the
    // second is refused before it empties the file.
    if (!refused && env.LockFile(today, &today_lock_) == LockResult::kBusy)
      BusyStop(today);
    refused = refused || !OpenTodayLog(today);
    if (refused) {
      BeginStopMessage();
      Print(text::kCannotOpen);
      PrintPath(today);
      EndLine();
      Stop(RunStop::kStopped);
    }
  }
}

bool Run::OpenTodayLog(std::string_view name) {
  // The runs of one call after its first add to what it made, so that it
  // holds every line the call wrote, in order.
  if (inputs.append_today_log) return OpenToAppend(today_log_file, name);
  return OpenTextFile(today_log_file, name, OpenMode::kCreate);
}

void Run::CheckRunFiles() {
  bool failed = false;
  if (!BackupNameFor(v.session_log_path, &v.backup_log_path))
    InvalidNameStop(v.session_log_path);
  if (LogExists(v.session_log_path)) {
    // What the log is now; it must still be so when it is renamed.
    if (!env.Stamp(v.session_log_path, &log_mtime_ns_, &log_size_))
      throw MakeIoFailure(kIoReadError, kPlaceExists, v.session_log_path);
  } else {
    BeginStopMessage();
    Print("[");
    PrintPath(v.session_log_path);
    Print("] ");
    failed = true;
  }
  if (failed) {
    PrintLine(text::kNotFound);
    EndLine();
  }
  if (v.AnyIdListing()) {
    v.id_list_path = v.output_directory;
    v.id_list_path += "id.lst";
    if (FileExists(v.id_list_path)) {
      TextFile probe;
      if (!OpenTextFile(probe, v.id_list_path, OpenMode::kRead)) {
        BeginStopMessage();
        Print(text::kCantOpen);
        PrintPath(v.id_list_path);
        PrintLine(".");
        failed = true;
      } else {
        probe.Close();
      }
    } else {
      TextFile probe;
      if (!OpenTextFile(probe, v.id_list_path, OpenMode::kCreate)) {
        BeginStopMessage();
        Print(text::kCantWrite);
        PrintPath(v.id_list_path);
        PrintLine(".");
        failed = true;
      } else {
        probe.Close();
        DeleteFile(v.id_list_path);
      }
    }
  }
  if (failed) Stop(RunStop::kStopped);

  // The backup rename ends a completed run; a name it could not take is
  // found now, before any output file is written.
  if (!inputs.keep_log && !env.CanRename(v.session_log_path, v.backup_log_path))
    FileAccessStop(v.backup_log_path);
  CheckOutputFiles();
}

void Run::CheckOutputFiles() {
  for (std::string_view name : {std::string_view("main.log"),
                                std::string_view("mail.log"),
                                std::string_view("olt.log"),
                                std::string_view("oltb.log")}) {
    ShortText path = v.output_directory;
    path += name;
    if (!env.CanWriteFile(path)) FileAccessStop(path);
  }
  if (v.AnyIdListing() && !env.CanWriteFile(v.id_list_path))
    FileAccessStop(v.id_list_path);
}

void Run::CheckLogUnchanged() {
  const ShortText& log = OriginalLogPath();
  int64_t mtime_ns = 0;
  int64_t size = -1;
  if (env.Stamp(log, &mtime_ns, &size) && mtime_ns == log_mtime_ns_ &&
      size == log_size_)
    return;
  BeginStopMessage();
  Print("[");
  PrintPath(log);
  PrintLine(text::kLogChangedTail);
  Stop(RunStop::kStopped);
}

void Run::CheckScannedForumFiles() {
  for (int i = 3; i <= v.title_count; ++i) {
    ShortText name = v.output_directory;
    name += v.section_file_name[i];
    if (SameFile(name, v.session_log_path)) InvalidNameStop(v.session_log_path);
  }
}

void Run::CheckDiskSpace() {
  int64_t free_space = env.FreeSpace(v.output_directory);
  int64_t size = FileSizeOf(v.session_log_path);
  if (size > free_space) {
    BeginStopMessage();
    Print(text::kDiskFull);
    PrintLine(text::kAbortLine);
    Stop(RunStop::kStopped);
  }
}

void Run::PrintLogPlace() {
  if (inputs.log_count <= 1) return;
  Print(text::kLogPlace);
  Print(std::to_string(inputs.log_number) + "/" +
        std::to_string(inputs.log_count) + ": ");
  PrintPath(inputs.log_file);
  EndLine();
}

void Run::PrintBanner() {
  Print(text::kBannerName);
  Print(text::kBannerVersion);
  PrintLine(text::kBannerMotto);
  PrintLine(text::kBannerCredit);
  EndLine();
}

void Run::FileAccessStop(std::string_view name) {
  EndLine();
  BeginStopMessage();
  Print("\a");
  PrintPath(name);
  Print(text::kAccessFail);
  PrintLine(text::kAbortLine);
  Stop(RunStop::kStopped);
}

}  // namespace orikan
