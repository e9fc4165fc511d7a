// UTF-8 copies: after a completed run, every file the run wrote is converted
// whole into the UTF-8 directory (CP932 to UTF-8, CR LF to LF), each through
// a temporary name and one rename, so a copy is always a whole file and
// never drifts from the Shift-JIS file it stands for. Every other output
// file of the output directory whose copy is missing or out of date is
// copied too, so a copy lost to a crash comes back with the next run.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/output_names.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "platform/sjis.h"

namespace orikan {

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Drop every CR of a CR LF pair from `in`, appending the rest to *out; a CR
// at the end of `in` waits in *cr_held for the next chunk's first byte.
void DropCrOfCrLf(std::string_view in, bool* cr_held, std::vector<char>* out) {
  out->clear();
  size_t i = 0;
  if (*cr_held && !in.empty()) {
    if (in[0] != '\n') out->push_back('\r');
    *cr_held = false;
  }
  while (i < in.size()) {
    const void* cr = std::memchr(in.data() + i, '\r', in.size() - i);
    size_t stop = cr == nullptr
                      ? in.size()
                      : static_cast<size_t>(static_cast<const char*>(cr) -
                                            in.data());
    out->insert(out->end(), in.begin() + static_cast<long>(i),
                in.begin() + static_cast<long>(stop));
    if (stop == in.size()) break;
    if (stop + 1 == in.size()) {
      *cr_held = true;
    } else if (in[stop + 1] != '\n') {
      out->push_back('\r');
    }
    i = stop + 1;
  }
}

// Convert `from` whole into `to`: CP932 to UTF-8, CR LF to LF. A stop asked
// for meanwhile (SIGTERM, SIGHUP) removes the half copy and stops the run.
void CopyAsUtf8(Run& run, const std::string& from, const std::string& to) {
  int error = 0;
  std::unique_ptr<File> in = run.env.Open(from, OpenMode::kRead, &error);
  if (!in) throw MakeIoFailure(error, kPlaceNotOpen, from);
  TextFile out;
  if (!out.Open(run.env, to, OpenMode::kCreateTemp)) {
    in->Close();
    run.FileAccessStop(to);
  }
  bool stop = false;
  try {
    sjis::Decoder decoder;
    std::vector<char> chunk(kChunk);
    std::vector<char> lines;
    lines.reserve(kChunk + 1);
    std::string text;
    text.reserve(kChunk * 3 / 2);
    bool cr_held = false;
    for (;;) {
      if (run.console.StopRequested()) {
        stop = true;
        break;
      }
      const long n = in->Read(chunk.data(), chunk.size());
      if (n < 0) throw MakeIoFailure(kIoReadError, kPlaceRead, from);
      const bool last = n == 0;
      DropCrOfCrLf(std::string_view(chunk.data(), static_cast<size_t>(n)),
                   &cr_held, &lines);
      if (last && cr_held) lines.push_back('\r');
      text.clear();
      decoder.Decode(std::string_view(lines.data(), lines.size()), last, &text);
      out.Write(text);
      if (last) break;
    }
    std::unique_ptr<File> done = std::move(in);
    done->Close();
    if (stop) {
      out.CloseQuietly();
    } else {
      out.Close();
    }
  } catch (const IoFailure&) {
    if (in) in->Close();
    out.CloseQuietly();
    int ignored = 0;
    run.env.Delete(to, &ignored);  // a half copy is no copy
    throw;
  }
  if (stop) {
    int ignored = 0;
    run.env.Delete(to, &ignored);
    run.StopAfterPass();
  }
}

}  // namespace

bool IsOutputFileName(std::string_view name) {
  for (std::string_view own : {"main.log", "mail.log", "olt.log", "oltb.log",
                               "id.lst"}) {
    if (name == own) return true;
  }
  constexpr std::string_view kForumTail = ".LOG";
  if (name.size() <= kForumTail.size() ||
      name.size() > 8 + kForumTail.size() ||
      name.substr(name.size() - kForumTail.size()) != kForumTail)
    return false;
  for (char c : name.substr(0, name.size() - kForumTail.size())) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == ' ' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Run::OutputDirectoryPath() const {
  return v.output_directory.empty() ? std::string("./")
                                    : std::string(v.output_directory.view());
}

bool Run::CanMakeWorkFileIn(const std::string& dir, std::string_view temp_name) {
  TextFile probe;
  const std::string probe_name = dir + std::string(temp_name);
  if (!probe.Open(env, probe_name, OpenMode::kCreateTemp)) return false;
  try {
    probe.Close();
  } catch (const IoFailure&) {
    int ignored = 0;
    env.Delete(probe_name, &ignored);  // no work file stays behind
    throw;
  }
  DeleteFile(probe_name);
  return true;
}

void Run::LockSideDirectory(const std::string& dir, std::string_view typed,
                            std::unique_ptr<DirLock>* lock) {
  // One run at a time writes there: two would write one temporary file and
  // rename each other's bytes into their files.
  if (env.LockDirectory(dir, lock) == LockResult::kBusy) BusyStop(typed);
}

bool Run::ReplacesRunFile(std::string_view target) {
  bool clash = SameFile(target, OriginalLogPath()) ||
               SameFile(target, v.backup_log_path);
  for (const std::string& other : written_files_)
    clash = clash || SameFile(target, other);
  return clash;
}

void Run::CheckUtf8Directory() {
  if (inputs.utf8_dir.empty()) return;
  const std::string dir = WithSlash(inputs.utf8_dir);
  // Copies in the output directory would replace the files they copy, and
  // a copy of today's log beside it would replace today's log.
  bool refused = SameFile(dir, OutputDirectoryPath());
  if (!refused && v.today_log_enabled) {
    std::string today_copy = dir;
    today_copy += BaseName(inputs.today_log);
    refused = SameFile(today_copy, inputs.today_log);
  }
  if (!refused) refused = !CanMakeWorkFileIn(dir, kUtf8TempName);
  if (refused) InvalidPathStop(inputs.utf8_dir);
}

void Run::LockUtf8Directory() {
  if (inputs.utf8_dir.empty()) return;
  const std::string dir = WithSlash(inputs.utf8_dir);
  // The output directory itself is refused later, as a place for copies.
  if (SameFile(dir, OutputDirectoryPath())) return;
  LockSideDirectory(dir, inputs.utf8_dir, &utf8_lock_);
}

bool Run::UpdateUtf8Copy(const std::string& name, const std::string& dir,
                         bool written) {
  std::string target = dir;
  target += BaseName(name);
  // A copy never replaces the session log or a file of the run.
  if (ReplacesRunFile(target)) InvalidNameStop(target);
  // A copy carries its file's modification time: one that does not is
  // missing, cut or older, and is made again.
  if (!written) {
    int64_t file_ns = 0, copy_ns = 0, size = 0;
    if (env.Stamp(name, &file_ns, &size) && env.Stamp(target, &copy_ns, &size) &&
        file_ns == copy_ns)
      return false;
  }
  CheckStopRequest();
  const std::string temp = dir + std::string(kUtf8TempName);
  CopyAsUtf8(*this, name, temp);
  env.CopyModTime(name, temp);
  int error = 0;
  errno = 0;
  if (!env.Rename(temp, target, &error)) {
    const IoFailure failure = MakeIoFailure(error, kPlaceRename, temp);
    int ignored = 0;
    env.Delete(temp, &ignored);  // the earlier copy stays as it was
    throw failure;
  }
  return true;
}

void Run::MakeUtf8Copies() {
  if (inputs.utf8_dir.empty()) return;
  const std::string dir = WithSlash(inputs.utf8_dir);
  const std::string output(v.output_directory.view());
  int64_t copies = 0;
  std::vector<std::string> copied;  // names in the output directory
  const std::vector<std::string> written = written_files_;
  for (const std::string& name : written) {
    bool temporary = false;
    for (std::string_view t : kWorkFileNames)
      temporary = temporary || name == output + std::string(t);
    // The session log under its backup name is the user's, not the run's.
    if (temporary || name == v.backup_log_path.view() || !FileExists(name))
      continue;
    if (UpdateUtf8Copy(name, dir, true)) ++copies;
    if (name.size() > output.size() && name.compare(0, output.size(), output) == 0)
      copied.emplace_back(name.substr(output.size()));
  }
  // The output files this run did not write: a copy an earlier run lost
  // (a crash, a full disk, a stop during its copies) is made now.
  std::vector<std::string> names;
  int error = 0;
  if (!env.ListDirectory(output, &names, &error))
    throw MakeIoFailure(error, kPlaceRead, output.empty() ? "./" : output);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!IsOutputFileName(name) ||
        std::find(copied.begin(), copied.end(), name) != copied.end())
      continue;
    const std::string path = output + name;
    if (SameFile(path, OriginalLogPath()) || SameFile(path, v.backup_log_path) ||
        !FileExists(path))
      continue;
    if (UpdateUtf8Copy(path, dir, false)) ++copies;
  }
  Print(text::kUtf8Copies);
  NextTabStop();
  Print(FormatNumber(copies, 5));
  PrintLine(text::kUtf8CopiesTail);
}

}  // namespace orikan
