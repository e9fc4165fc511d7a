// The HTML archive: after a completed run, one page for every output file
// the run wrote (html_page.h), the index of every output file of the output
// directory, and the style sheet, in the HTML directory. Each file there is
// written under one temporary name and renamed over the earlier one, so a
// page is always whole. A small record file keeps what the index says of
// each page (the file's stamp, its counts, dates and title), so the pages of
// files the run did not write stay as they are and their rows stay right;
// a page whose record does not match its file (lost to a crash, a stop or
// a full disk) is made again.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/html_page.h"
#include "engine/core/output_names.h"
#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/prepass/sigscan.h"
#include "engine/texts_core.h"

namespace orikan {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::string_view kIndexName = "index.html";
constexpr std::string_view kStyleName = "orikan.css";
constexpr std::string_view kRecordName = "orikan-archive.dat";
constexpr std::string_view kRecordHead = "orikan html archive 1";
// A record file is a line per output file: far below this.
constexpr int64_t kMaxRecordBytes = 4 * 1024 * 1024;
constexpr const char* kFixedNames[] = {"index.html", "orikan.css",
                                       "orikan-archive.dat"};

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string PageName(std::string_view name) {
  std::string page(name);
  page += ".html";
  return page;
}

// What kind of file `name` is: its place in the index's order, and the
// words for it.
struct Kind {
  int order;
  const char* label;
  const char* title;  // for a file that is not a forum's
};

Kind KindOf(std::string_view name) {
  if (name == "main.log") return {0, "main", "Main menu"};
  if (name == "mail.log") return {1, "mail", "Electronic mail"};
  if (name == "olt.log") return {2, "OLT minutes", "OLT talks"};
  if (name == "oltb.log") return {3, "plaza", "OLT plaza"};
  if (name == "id.lst") return {5, "ID list", "User IDs"};
  return {4, "forum", ""};
}

// What the index says of one page, as the record file keeps it.
struct PageRecord {
  std::string name;
  int64_t mtime_ns = 0, size = -1;  // the file's stamp the page was made of
  html::FileStats stats;
  std::string title;  // CP932 bytes; empty when none is known
};

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool FromHex(std::string_view hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (char c : hex.substr(i, 2)) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes->push_back(static_cast<char>(v));
  }
  return true;
}

bool ReadNumber(std::string_view s, int64_t* value) {
  if (s.empty() || s.size() > 19) return false;
  int64_t n = 0;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *value = s[0] == '-' ? -n : n;
  return true;
}

// A time as the pages write it: "1995-10-06 07:05", or empty.
bool IsTimeText(std::string_view t) {
  if (t.empty()) return true;
  if (t.size() != 16) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 ? ':' : '0';
    if (want == '0' ? (t[i] < '0' || t[i] > '9') : t[i] != want) return false;
  }
  return true;
}

std::string RecordLine(const PageRecord& r) {
  std::string line = r.name;
  for (int64_t n : {r.mtime_ns, r.size, r.stats.lines, r.stats.blocks,
                    r.stats.runs}) {
    line += '\t';
    line += std::to_string(n);
  }
  line += '\t';
  line += r.stats.first.empty() ? "-" : r.stats.first;
  line += '\t';
  line += r.stats.last.empty() ? "-" : r.stats.last;
  line += '\t';
  line += r.title.empty() ? "-" : Hex(r.title);
  line += '\n';
  return line;
}

// One line of the record file; false for a line that is none (the page is
// then made again).
bool ParseRecord(std::string_view line, PageRecord* r) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos
                                            ? std::string_view::npos
                                            : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 9 || !IsOutputFileName(fields[0])) return false;
  r->name = std::string(fields[0]);
  int64_t* numbers[] = {&r->mtime_ns, &r->size, &r->stats.lines,
                        &r->stats.blocks, &r->stats.runs};
  for (size_t i = 0; i < 5; ++i) {
    if (!ReadNumber(fields[i + 1], numbers[i])) return false;
  }
  if (r->stats.lines < 0 || r->stats.blocks < 0 || r->stats.runs < 0)
    return false;
  std::string* times[] = {&r->stats.first, &r->stats.last};
  for (size_t i = 0; i < 2; ++i) {
    const std::string_view t = fields[6 + i] == "-" ? "" : fields[6 + i];
    if (!IsTimeText(t)) return false;
    *times[i] = std::string(t);
  }
  r->title.clear();
  return fields[8] == "-" || FromHex(fields[8], &r->title);
}

std::string FormatBytes(int64_t n) {
  std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string IndexPage(const std::vector<PageRecord>& records) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>Session log archive</title>\n"
      "<link rel=\"stylesheet\" href=\"orikan.css\">\n</head>\n<body>\n"
      "<header>\n<h1>Session log archive</h1>\n<p class=\"facts\">";
  int64_t total = 0;
  for (const PageRecord& r : records) total += r.size;
  page += std::to_string(records.size());
  page += records.size() == 1 ? " file" : " files";
  page += " \xC2\xB7 " + FormatBytes(total) + " bytes</p>\n</header>\n<main>\n";
  if (records.empty()) {
    page += "<p>The output folder holds no output file yet.</p>\n";
  } else {
    page +=
        "<table>\n<thead><tr><th scope=\"col\">File</th>"
        "<th scope=\"col\">Kind</th><th scope=\"col\">Title</th>"
        "<th scope=\"col\">Runs</th><th scope=\"col\">First</th>"
        "<th scope=\"col\">Last</th><th scope=\"col\">Bytes</th></tr></thead>\n"
        "<tbody>\n";
    for (const PageRecord& r : records) {
      const Kind kind = KindOf(r.name);
      const std::string href = html::HrefName(PageName(r.name));
      page += "<tr><td><a href=\"" + href + "\">";
      html::AppendEscaped(r.name, &page);
      page += "</a></td><td>";
      page += kind.label;
      page += "</td><td>";
      if (!r.title.empty()) {
        html::AppendDecodedEscaped(r.title, &page);
      } else {
        page += kind.title;
      }
      // A file without separator lines (id.lst has none) counts no runs.
      page += "</td><td class=\"num\">" +
              (r.stats.blocks > 0 ? std::to_string(r.stats.runs)
                                  : std::string("\xE2\x80\x94")) +
              "</td><td class=\"date\">";
      if (r.stats.blocks > 0) {
        page += "<a href=\"" + href + "#b1\">" + r.stats.first +
                "</a></td><td class=\"date\"><a href=\"" + href + "#b" +
                std::to_string(r.stats.blocks) + "\">" + r.stats.last + "</a>";
      } else {
        page += "</td><td class=\"date\">";
      }
      page += "</td><td class=\"num\">" + FormatBytes(r.size) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
  }
  page += "</main>\n<footer>Made by orikan after each run; every page is "
          "plain HTML, readable with no script.</footer>\n</body>\n</html>\n";
  return page;
}

}  // namespace

void Run::CheckHtmlDirectory() {
  if (inputs.html_dir.empty()) return;
  const std::string dir = WithSlash(inputs.html_dir);
  // The archive lives beside the output files, never among them: the
  // output directory holds only what the runs write there.
  bool refused = SameFile(dir, OutputDirectoryPath());
  // The archive's own files never replace the session log or today's log.
  for (const char* fixed : kFixedNames) {
    const std::string path = dir + fixed;
    refused = refused || SameFile(path, OriginalLogPath()) ||
              (v.today_log_enabled && SameFile(path, inputs.today_log));
  }
  // Nor does a UTF-8 copy of today's log in the same directory take the
  // name of one of them (the copies of the output files are named so that
  // none can).
  if (!refused && v.today_log_enabled && !inputs.utf8_dir.empty() &&
      SameFile(dir, WithSlash(inputs.utf8_dir))) {
    const std::string_view today = BaseName(inputs.today_log);
    for (const char* fixed : kFixedNames) refused = refused || today == fixed;
    refused = refused || (today.size() > 5 &&
                          today.substr(today.size() - 5) == ".html");
  }
  if (!refused) refused = !CanMakeWorkFileIn(dir, kHtmlTempName);
  if (refused) InvalidPathStop(inputs.html_dir);
}

void Run::LockHtmlDirectory() {
  if (inputs.html_dir.empty()) return;
  const std::string dir = WithSlash(inputs.html_dir);
  // The output directory itself is refused later; a directory the UTF-8
  // copies share is locked already.
  if (SameFile(dir, OutputDirectoryPath())) return;
  if (utf8_lock_ != nullptr && SameFile(dir, WithSlash(inputs.utf8_dir)))
    return;
  LockSideDirectory(dir, inputs.html_dir, &html_lock_);
}

void Run::CheckHtmlTarget(std::string_view target) {
  // A file of the archive never replaces the session log or a file of the
  // run.
  if (ReplacesRunFile(target)) InvalidNameStop(target);
  CheckStopRequest();
}

namespace {

void RenameTemp(Run& run, const std::string& temp, const std::string& target) {
  int error = 0;
  errno = 0;
  if (!run.env.Rename(temp, target, &error)) {
    const IoFailure failure = MakeIoFailure(error, kPlaceRename, temp);
    int ignored = 0;
    run.env.Delete(temp, &ignored);  // the earlier file stays as it was
    throw failure;
  }
}

// Write `bytes` as `name` in the HTML directory `dir`, through the
// temporary name and one rename.
void ReplaceFile(Run& run, const std::string& dir, std::string_view name,
                 std::string_view bytes) {
  const std::string target = dir + std::string(name);
  run.CheckHtmlTarget(target);
  const std::string temp = dir + std::string(kHtmlTempName);
  TextFile out;
  if (!out.Open(run.env, temp, OpenMode::kCreateTemp)) run.FileAccessStop(temp);
  try {
    out.Write(bytes);
    out.Close();
  } catch (const IoFailure&) {
    out.CloseQuietly();
    int ignored = 0;
    run.env.Delete(temp, &ignored);
    throw;
  }
  RenameTemp(run, temp, target);
}

// What a page was made of: the file's stamp then, and what a pass over it
// found.
struct PageFacts {
  int64_t mtime_ns = 0, size = -1;
  html::FileStats stats;
};

// The page of output file `path` (named `name`, with the forum's `title`
// in CP932, or none) into the HTML directory `dir`. A stop asked for
// meanwhile (SIGTERM, SIGHUP) removes the half page and stops the run.
void MakePage(Run& run, const std::string& path, const std::string& name,
              const std::string& dir, const std::string& title,
              PageFacts* facts) {
  Env& env = run.env;
  const std::string target = dir + PageName(name);
  run.CheckHtmlTarget(target);
  if (!env.Stamp(path, &facts->mtime_ns, &facts->size))
    throw MakeIoFailure(kIoFileNotFound, kPlaceNotOpen, path);

  std::vector<char> chunk(kChunk);
  // First the blocks, so that every section can link to the next.
  class NoSink : public html::LineSplitter::Sink {
    void BeginLine(int64_t, const std::string*, int64_t) override {}
    void Text(std::string_view) override {}
    void EndLine() override {}
  } none;
  html::LineSplitter counter(none);
  {
    int error = 0;
    std::unique_ptr<File> in = env.Open(path, OpenMode::kRead, &error);
    if (!in) throw MakeIoFailure(error, kPlaceNotOpen, path);
    for (;;) {
      const long n = in->Read(chunk.data(), chunk.size());
      if (n < 0) {
        in->Close();
        throw MakeIoFailure(kIoReadError, kPlaceRead, path);
      }
      if (n == 0) break;
      counter.Feed(std::string_view(chunk.data(), static_cast<size_t>(n)));
      if (run.console.StopRequested()) {
        in->Close();
        run.StopAfterPass();
      }
    }
    in->Close();
    counter.Finish();
  }
  facts->stats = counter.stats();

  int error = 0;
  std::unique_ptr<File> in = env.Open(path, OpenMode::kRead, &error);
  if (!in) throw MakeIoFailure(error, kPlaceNotOpen, path);
  const std::string temp = dir + std::string(kHtmlTempName);
  TextFile out;
  if (!out.Open(env, temp, OpenMode::kCreateTemp)) {
    in->Close();
    run.FileAccessStop(temp);
  }
  bool stop = false;
  try {
    // The writer escapes what it is given: the title as UTF-8 text.
    sjis::Decoder decoder;
    std::string title_utf8;
    if (!title.empty()) {
      decoder.Decode(title, true, &title_utf8);
    } else {
      title_utf8 = KindOf(name).title;
    }
    html::PageWriter page(out, name, KindOf(name).label, title_utf8,
                          facts->stats);
    for (;;) {
      if (run.console.StopRequested()) {
        stop = true;
        break;
      }
      const long n = in->Read(chunk.data(), chunk.size());
      if (n < 0) throw MakeIoFailure(kIoReadError, kPlaceRead, path);
      if (n == 0) break;
      page.Add(std::string_view(chunk.data(), static_cast<size_t>(n)));
    }
    std::unique_ptr<File> done = std::move(in);
    done->Close();
    if (stop) {
      out.CloseQuietly();
    } else {
      page.Finish();
      out.Close();
    }
  } catch (const IoFailure&) {
    if (in) in->Close();
    out.CloseQuietly();
    int ignored = 0;
    env.Delete(temp, &ignored);  // a half page is no page
    throw;
  }
  if (stop) {
    int ignored = 0;
    env.Delete(temp, &ignored);
    run.StopAfterPass();
  }
  RenameTemp(run, temp, target);
}

}  // namespace

void Run::MakeHtmlArchive() {
  if (inputs.html_dir.empty()) return;
  const std::string dir = WithSlash(inputs.html_dir);
  const std::string output(v.output_directory.view());

  // The titles this run's scan found, by the file each forum is written to.
  std::map<std::string, std::string> scanned_titles;
  for (int i = 3; i <= v.title_count; ++i) {
    const ShortText title = DisplayTitle(v.title_table[i]);
    scanned_titles.emplace(std::string(BaseName(v.section_file_name[i].view())),
                           std::string(title.view()));
  }

  // What the pages made before say, by file name.
  std::map<std::string, PageRecord> known;
  {
    const std::string record_path = dir + std::string(kRecordName);
    int error = 0;
    const int64_t size = env.FileSize(record_path);
    std::unique_ptr<File> in =
        size >= 0 && size <= kMaxRecordBytes
            ? env.Open(record_path, OpenMode::kRead, &error)
            : nullptr;
    if (in) {
      std::string bytes;
      std::vector<char> chunk(kChunk);
      long n;
      while ((n = in->Read(chunk.data(), chunk.size())) > 0 &&
             static_cast<int64_t>(bytes.size()) <= kMaxRecordBytes)
        bytes.append(chunk.data(), static_cast<size_t>(n));
      in->Close();
      // A record file that cannot be read whole is none: every page is
      // made again.
      if (n == 0 && bytes.compare(0, kRecordHead.size() + 1,
                                  std::string(kRecordHead) + "\n") == 0) {
        size_t start = kRecordHead.size() + 1;
        while (start < bytes.size()) {
          size_t end = bytes.find('\n', start);
          if (end == std::string::npos) break;  // a cut last line
          PageRecord r;
          if (ParseRecord(std::string_view(bytes).substr(start, end - start),
                          &r))
            known[r.name] = r;
          start = end + 1;
        }
      }
    }
  }

  // The output files this run wrote, by name.
  std::vector<std::string> written;
  for (const std::string& path : written_files_) {
    if (path.size() <= output.size() || path.compare(0, output.size(), output) != 0)
      continue;
    const std::string name = path.substr(output.size());
    if (name.find('/') == std::string::npos && IsOutputFileName(name))
      written.push_back(name);
  }

  std::vector<std::string> names;
  int error = 0;
  if (!env.ListDirectory(output, &names, &error))
    throw MakeIoFailure(error, kPlaceRead, output.empty() ? "./" : output);
  std::sort(names.begin(), names.end());
  std::vector<PageRecord> records;
  int64_t pages = 0;
  for (const std::string& name : names) {
    if (!IsOutputFileName(name)) continue;
    const std::string path = output + name;
    if (SameFile(path, OriginalLogPath()) || SameFile(path, v.backup_log_path) ||
        !FileExists(path))
      continue;
    PageRecord record;
    record.name = name;
    const auto scanned = scanned_titles.find(name);
    const auto before = known.find(name);
    if (scanned != scanned_titles.end()) {
      record.title = scanned->second;
    } else if (before != known.end()) {
      record.title = before->second.title;
    }
    bool remake = std::find(written.begin(), written.end(), name) != written.end();
    if (!remake) {
      // A page made of the file as it is now stays as it is.
      int64_t mtime_ns = 0, size = -1;
      remake = before == known.end() || !env.Stamp(path, &mtime_ns, &size) ||
               mtime_ns != before->second.mtime_ns ||
               size != before->second.size ||
               before->second.title != record.title ||
               !env.EntryExists(dir + PageName(name));
    }
    if (remake) {
      PageFacts facts;
      MakePage(*this, path, name, dir, record.title, &facts);
      record.mtime_ns = facts.mtime_ns;
      record.size = facts.size;
      record.stats = facts.stats;
      ++pages;
    } else {
      record = before->second;
    }
    records.push_back(record);
  }

  CheckStopRequest();
  std::string record_file = std::string(kRecordHead) + "\n";
  for (const PageRecord& r : records) record_file += RecordLine(r);
  ReplaceFile(*this, dir, kRecordName, record_file);

  // The style sheet is written when it is missing or not this one.
  {
    const std::string style_path = dir + std::string(kStyleName);
    const std::string_view style = html::StyleSheet();
    bool same = false;
    if (env.FileSize(style_path) == static_cast<int64_t>(style.size())) {
      std::unique_ptr<File> in = env.Open(style_path, OpenMode::kRead, &error);
      if (in) {
        std::string bytes(style.size() + 1, '\0');
        long got = 0, n;
        while ((n = in->Read(bytes.data() + got, bytes.size() - static_cast<size_t>(got))) > 0)
          got += n;
        in->Close();
        same = n == 0 && got == static_cast<long>(style.size()) &&
               std::string_view(bytes.data(), style.size()) == style;
      }
    }
    if (!same) ReplaceFile(*this, dir, kStyleName, style);
  }

  std::stable_sort(records.begin(), records.end(),
                   [](const PageRecord& a, const PageRecord& b) {
                     return KindOf(a.name).order < KindOf(b.name).order;
                   });
  CheckStopRequest();
  ReplaceFile(*this, dir, kIndexName, IndexPage(records));
  ++pages;

  Print(text::kHtmlPages);
  NextTabStop();
  Print(FormatNumber(pages, 5));
  PrintLine(text::kHtmlPagesTail);
}

}  // namespace orikan
