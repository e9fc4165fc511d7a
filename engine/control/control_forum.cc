// The forum section: appends one visit of a forum (SIG) to the forum's file,
// passing over the forum menus, the library menus, the protocol dialogue of
// a download and the menus named in the sub-forum menu list. Boards and
// conferences are left to HandleCommandPrompts.
#include "engine/control/control_forum.h"

#include <memory>
#include <string>

#include "engine/edition/edition_prompts.h"
#include "engine/core/run.h"
#include "engine/prepass/sigscan.h"
#include "engine/core/stdlib.h"
#include "engine/texts_core.h"
#include "engine/texts_sections.h"
#include "engine/edition/titles.h"

namespace orikan {

namespace {

constexpr int kShortNameMax = 22;
constexpr int kNameColumn = 2;
constexpr int kCounterColumn = 24;

bool IsForumMenuTitle(std::string_view line) {
  return Is(line, text::kForumMenu) || Is(line, text::kForumMenuImpressions) ||
         Is(line, text::kForumMenuCommunity);
}

// Whether the cached list is current; reloads it when its modification
// stamp changed. False when the list cannot be read now: the step then goes
// on without it, as the list is looked at afresh at every step.
bool RefreshSubForumMenus(Run& run) {
  ForumState::SubForumMenuCache& cache = run.forum.sub_forum_menus;
  int64_t mtime_ns = 0, size = -1;
  if (!run.env.Stamp(run.v.sub_forum_menu_list_path, &mtime_ns, &size)) {
    cache.loaded = false;
    return false;
  }
  if (cache.loaded && cache.mtime_ns == mtime_ns && cache.size == size) {
    return true;
  }
  cache.loaded = false;
  int error = 0;
  const ShortText& path = run.v.sub_forum_menu_list_path;
  std::unique_ptr<File> file = run.env.Open(path, OpenMode::kRead, &error);
  if (!file && run.FreeDescriptorsAfter(error))
    file = run.env.Open(path, OpenMode::kRead, &error);
  if (!file) return false;
  std::string bytes;
  char buf[4096];
  for (;;) {
    long n = file->Read(buf, sizeof buf);
    if (n < 0) {
      file->Close();
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  file->Close();
  ParseSubForumMenuList(bytes, cache.entries);
  cache.mtime_ns = mtime_ns;
  cache.size = size;
  cache.loaded = true;
  return true;
}

void SkipToCommandPrompt(Run& run) {
  // The line the skip starts on is not tested: it is a menu title.
  do {
    run.ReadLines(1);
  } while (!run.v.end_of_input &&
           !BeginsWith(run.v.current_line, text::kCommandPromptStem));
}

}  // namespace

ShortText ForumShortName(std::string_view title, bool* framed) {
  ShortText name = DisplayTitle(title);
  const int space = FindByte(name, ' ');
  name.Truncate(space);  // up to and with the first space; none: empty
  name.Truncate(kShortNameMax);
  // As DisplayTitle reads it: within the title's first 255 bytes.
  if (framed != nullptr) *framed = Contains(ShortText(title), text::kBoxOpen);
  return name;
}

void ParseSubForumMenuList(std::string_view bytes,
                           std::vector<ShortText>& entries) {
  entries.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line[0] != ';') entries.emplace_back(line);
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
}

void Run::ForumSection() {
  forum.code = v.section_code;
  const ShortText& title = v.title_table[forum.code];
  const ShortText& name = v.section_file_name[forum.code];

  // The file name comes from the session log: it must not be the log itself
  // nor today's log, which the run is reading or writing.
  // A file kept open since an earlier visit under this name passed these
  // checks then, and their answers cannot change during the pass: every
  // file they compare existed then and keeps its place.
  if (!ResumeKeptFile(forum_file, name)) {
    if (SameFile(name, v.session_log_path)) {
      EndLine();
      InvalidNameStop(v.session_log_path);
    }
    if (v.today_log_enabled && SameFile(name, inputs.today_log)) {
      EndLine();
      BeginStopMessage();
      Print(text::kCannotOpen);
      PrintPath(inputs.today_log);
      EndLine();
      Stop(RunStop::kStopped);
    }
    if (!OpenToAppend(forum_file, name)) FileAccessStop(name);
    NoteVisitFile(forum_file);
  }
  WriteHeader(forum_file);

  // "s:" (or "g:" for a framed title), the short name at column 2 and the
  // progress text at column 24, whose line number the reader keeps current.
  // A name cut inside a double-byte character ends in its lead byte, shown
  // by the console as any byte that begins no character: the cursor move
  // right after it leaves it alone, so it pairs with nothing written later.
  bool framed = false;
  const ShortText short_name = ForumShortName(title, &framed);
  EndLine();
  Print(text::kForumConsoleLabel);
  console.SetCursor(kCounterColumn, console.Row());
  Print(ProgressText());
  console.SetCursor(kNameColumn, console.Row());
  Print(short_name);
  PlaceAfterCounterAt24();
  if (framed) {
    console.SetCursor(0, console.Row());
    Print(text::kForumBoxedConsoleLabel);
    PlaceAfterCounterAt24();
  }

  v.skip_count = 0;
  forum.boxed_forum = IsBoxedTitle(title);
  int found = kNoSection;
  if (TitleLookup(v.current_line, found, v.title_count) &&
      found == forum.code && !forum.boxed_forum) {
    ReadLines(v.title_skip_lines[forum.code]);
  }

  v.section_done = false;
  while (!v.section_done) ForumStep();

  forum_file.WriteLine("");
  KeepOrClose(forum_file);
}

void Run::ForumStep() {
  const ShortText& line = v.current_line;

  if (forum.boxed_forum && BeginsWith(line, text::kCommandPromptStem)) {
    if (IsCommandAnswer(line, 'S') || IsCommandAnswer(line, 'M')) {
      v.section_code = 0;
      v.section_done = true;
      ReadLines(2);
      return;
    }
    if (IsCommandAnswer(line, 'F')) {
      ReadLines(2);
      const bool other_service =
          !Is(line, v.title_table[forum.code]) && IsServiceTitle(line);
      if (other_service || IsMainTitle(line)) {
        v.section_code = 0;
        v.section_done = true;
        return;
      }
    }
  }

  if (IsForumMenuTitle(line)) {
    SkipToCommandPrompt(*this);
    if (v.end_of_input) v.section_done = true;
    return;
  }

  if (v.has_sub_forum_menu_list) CheckSubForumMenus();

  if (Is(line, text::kForumLibrary) || Is(line, text::kForumSelectFile)) {
    SkipToCommandPrompt(*this);
    if (v.end_of_input) v.section_done = true;
    return;
  }

  if (Is(line, text::kForumSelectProtocol)) {
    do {
      ReadLines(1);
    } while (!v.end_of_input && !BeginsWith(line, text::kForumProtocolChoice));
  }

  if (v.end_of_input) {
    v.section_done = true;
    return;
  }

  // "<file name, 12 bytes>をダウンロードします。": the announcement and the
  // three lines after it are dropped.
  if (line.size() > 33 && HasAt(line, 13, text::kForumDownloadNotice)) {
    v.skip_count = 3;
  }

  HandleCommandPrompts(forum_file);
  if (v.end_of_input) {
    v.section_done = true;
    return;
  }

  // The section's title passes over its menu. SectionCode is the forum's
  // own code unless a session end met above has made it 0: the main-menu
  // title and its menu are then passed over the same way.
  int found = kNoSection;
  if (TitleLookup(line, found, v.title_count) && found == v.section_code &&
      !forum.boxed_forum) {
    v.skip_count = v.title_skip_lines[v.section_code];
  }
  EndStep(forum_file, forum.code);
}

void Run::CheckSubForumMenus() {
  if (!RefreshSubForumMenus(*this)) return;
  // Each entry is compared with the line as it is by then: a skip moves the
  // comparison on to the prompt it reached.
  for (const ShortText& entry : forum.sub_forum_menus.entries) {
    if (Is(v.current_line, entry)) SkipToCommandPrompt(*this);
  }
}

}  // namespace orikan
