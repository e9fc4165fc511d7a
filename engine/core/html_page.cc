/*
 * Turns the bytes of an output file into an HTML page of numbered lines and linked sections.
 * LineSplitter cuts the bytes into lines, recognizes the separator lines that start blocks and
 * reports both to its sink; PageWriter is such a sink, and decodes, escapes and buffers the text
 * for a TextFile. A file is read twice: MakePage first runs a splitter whose sink does nothing,
 * then hands the stats it gathered to PageWriter, which needs the totals before the text. Either
 * pass must end with Finish, or a last line without a line end is lost.
 */
#include "engine/core/html_page.h"

#include <cstdio>
#include <cstring>

#include "engine/io/text_file.h"

namespace orikan::html {

namespace {

constexpr size_t kFlushBytes = 64 * 1024;

// A field of `width` bytes: spaces, then at least one digit, digits only.
bool ReadPadded(std::string_view field, int* value) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return false;
  // No overflow here: the widest field SeparatorTime passes has 4 bytes.
  int n = 0;
  for (; i < field.size(); ++i) {
    // A blank after a digit fails as well: " 6" reads as 6, "6 " is refused.
    if (field[i] < '0' || field[i] > '9') return false;
    n = n * 10 + (field[i] - '0');
  }
  *value = n;
  return true;
}

bool AllHyphens(std::string_view s) {
  return s.find_first_not_of('-') == std::string_view::npos;
}

std::string Number(int64_t n) { return std::to_string(n); }

}  // namespace

bool SeparatorTime(std::string_view line, std::string* time) {
  // The size is checked first, so the fixed offsets below are in range: a star, hyphens at 1-27,
  // two blanks, the time at 30-45, two blanks, hyphens at 48-74 and the closing star.
  if (line.size() != kSeparatorBytes || line[0] != '*' ||
      line[kSeparatorBytes - 1] != '*' || !AllHyphens(line.substr(1, 27)) ||
      line.substr(28, 2) != "  " || line.substr(46, 2) != "  " ||
      !AllHyphens(line.substr(48, 27)))
    return false;
  const std::string_view t = line.substr(30, 16);  // "1995.10. 6 07:05"
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (t[4] != '.' || t[7] != '.' || t[10] != ' ' || t[13] != ':' ||
      !ReadPadded(t.substr(0, 4), &year) ||
      !ReadPadded(t.substr(5, 2), &month) ||
      !ReadPadded(t.substr(8, 2), &day) ||
      !ReadPadded(t.substr(11, 2), &hour) ||
      !ReadPadded(t.substr(14, 2), &minute) || month > 12 || day > 31 ||
      hour > 23 || minute > 59)
    return false;
  char text[64];
  // The example above becomes "1995-10-06 07:05". The result has 16 characters, the form
  // IsTimeText in html_archive.cc demands when the record file is read back. `*time` is left alone
  // when the line is refused.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month,
                day, hour, minute);
  *time = text;
  return true;
}

// The bytes AppendEscaped looks at: markup characters, C0 controls, DEL
// and 0xC2 (the first byte of a C1 control).
struct SpecialBytes {
  bool is[256] = {};
  constexpr SpecialBytes() {
    for (int c = 0; c < 0x20; ++c) is[c] = true;
    // The loop variable is unsigned because '\xC2' is negative where char is signed, and would
    // then index before the table.
    for (unsigned char c : {'&', '<', '>', '"', '\'', '\x7F', '\xC2'})
      is[c] = true;
  }
};
constexpr SpecialBytes kSpecial;

void AppendEscaped(std::string_view s, std::string* out) {
  // Unchanged bytes are copied in runs. For "a<b" the loop appends "a" and "&lt;" at i = 1 and
  // sets `plain` to 2; the append after the loop adds "b".
  size_t plain = 0;  // start of the bytes not yet appended
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size(); ++i) {
    if (!kSpecial.is[bytes[i]]) continue;
    const unsigned char c = bytes[i];
    const char* with = nullptr;
    // The fourth byte stays 0 and ends the string for append.
    char picture[4] = {'\xE2', '\x90', 0, 0};
    size_t skip = 1;
    switch (c) {
      case '&': with = "&amp;"; break;
      case '<': with = "&lt;"; break;
      case '>': with = "&gt;"; break;
      case '"': with = "&quot;"; break;
      case '\'': with = "&#39;"; break;
      case 0x7F: with = "\xE2\x90\xA1"; break;  // U+2421
      case 0xC2:
        // Only 0xC2 followed by 0x80-0x9F is a C1 control. Other pairs, such as C2 B7 (a middle
        // dot), leave `with` null and are copied as they are.
        if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
          with = "\xEF\xBF\xBD";  // a C1 control: U+FFFD
          skip = 2;
        }
        break;
      default:
        if (c < 0x20) {
          // Tab is no exception: 0x09 becomes E2 90 89, which is U+2409.
          picture[2] = static_cast<char>(0x80 + c);  // U+2400 + c
          with = picture;
        }
        break;
    }
    // `plain` does not move here, so the byte goes out with the next run.
    if (with == nullptr) continue;
    out->append(s.data() + plain, i - plain);
    out->append(with);
    i += skip - 1;
    plain = i + 1;
  }
  out->append(s.data() + plain, s.size() - plain);
}

void AppendDecodedEscaped(std::string_view bytes, std::string* out) {
  sjis::Decoder decoder;
  std::string text;
  decoder.Decode(bytes, true, &text);
  AppendEscaped(text, out);
}

std::string HrefName(std::string_view name) {
  std::string href;
  // Only blanks are encoded. IndexPage puts the result into an href without escaping it, so names
  // must hold no quotes, "%" or "#".
  for (char c : name) {
    if (c == ' ') {
      href += "%20";
    } else {
      href += c;
    }
  }
  return href;
}

// ----- LineSplitter -----

void LineSplitter::Feed(std::string_view chunk) {
  // Splitting before decoding works because the second byte of a CP932 character is 0x40 or above,
  // so it cannot look like CR or LF.
  const char* p = chunk.data();
  const char* const end = p + chunk.size();
  while (p < end) {
    // The flag outlives the call, so a CR LF cut between two chunks is still one line end: "ab\r"
    // then "\ncd" gives the line "ab" and starts "cd".
    if (cr_) {
      cr_ = false;
      if (*p == '\n') {  // CR LF: the CR ended the line already
        ++p;
        continue;
      }
    }
    const char* stop = p;
    // Most bytes are above CR: one comparison each.
    while (stop < end &&
           (static_cast<unsigned char>(*stop) > '\r' ||
            (*stop != '\r' && *stop != '\n')))
      ++stop;
    if (stop > p) AddText(std::string_view(p, static_cast<size_t>(stop - p)));
    if (stop == end) break;
    EndOfLine();
    cr_ = *stop == '\r';
    p = stop + 1;
  }
}

void LineSplitter::Finish() {
  // `any_` is set only by bytes since the last line end, so a file that ends in a line end gets no
  // extra empty line, and an empty file has no lines.
  if (any_) EndOfLine();
  cr_ = false;
}

void LineSplitter::AddText(std::string_view bytes) {
  any_ = true;
  if (!begun_) {
    // The sink must learn in BeginLine whether a line is a separator, before any of its text. So a
    // line is held back until it ends or grows too long to be one.
    if (held_.size() + bytes.size() <= kSeparatorBytes) {
      held_.append(bytes);
      return;
    }
    OpenLine();  // too long for a separator line
  }
  sink_.Text(bytes);
}

void LineSplitter::OpenLine() {
  ++stats_.lines;
  sink_.BeginLine(stats_.lines, nullptr, 0);
  begun_ = true;
  if (!held_.empty()) sink_.Text(held_);
  held_.clear();
}

void LineSplitter::EndOfLine() {
  // Taken before OpenLine, which changes both `begun_` and `held_`.
  const bool empty = !begun_ && held_.empty();
  std::string time;
  // A separator counts only right after an empty line. The limit on blocks keeps PageWriter from
  // opening more sections than its links were made for, should the file have grown since the first
  // pass; further separators are then plain lines.
  if (!begun_ && previous_empty_ && stats_.blocks < max_blocks_ &&
      SeparatorTime(held_, &time)) {
    ++stats_.lines;
    ++stats_.blocks;
    // Equal separators in a row belong to one run: A, A, B makes 3 blocks but 2 runs.
    if (held_ != last_separator_) ++stats_.runs;
    last_separator_ = held_;
    if (stats_.first.empty()) stats_.first = time;
    stats_.last = time;
    sink_.BeginLine(stats_.lines, &time, stats_.blocks);
    sink_.Text(held_);
    held_.clear();
  } else if (!begun_) {
    OpenLine();
  }
  sink_.EndLine();
  previous_empty_ = empty;
  begun_ = false;
  any_ = false;
}

// ----- PageWriter -----

PageWriter::PageWriter(TextFile& out, std::string_view name,
                       std::string_view kind, std::string_view title,
                       const FileStats& stats)
    : out_(out), stats_(stats), splitter_(*this, stats.blocks) {
  // The buffer is flushed once it reaches kFlushBytes, so the extra room takes the piece that
  // crosses that mark.
  buffer_.reserve(kFlushBytes + 4096);
  Put("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>");
  AppendEscaped(name, &buffer_);
  if (!title.empty()) {
    Put(" \xE2\x80\x94 ");  // an em dash
    AppendEscaped(title, &buffer_);
  }
  Put("</title>\n<link rel=\"stylesheet\" href=\"orikan.css\">\n</head>\n"
      "<body>\n<header>\n<nav class=\"top\"><a href=\"index.html\">"
      "\xE2\x86\x91 All files</a></nav>\n<h1>");
  AppendEscaped(name, &buffer_);
  Put("</h1>\n");
  if (!title.empty()) {
    Put("<p class=\"title\">");
    AppendEscaped(title, &buffer_);
    Put("</p>\n");
  }
  Put("<p class=\"facts\">");
  AppendEscaped(kind, &buffer_);
  Put(" \xC2\xB7 " + Number(stats.lines) + (stats.lines == 1 ? " line" : " lines"));
  Put(" \xC2\xB7 " + Number(stats.runs) + (stats.runs == 1 ? " run" : " runs"));
  if (!stats.first.empty())
    Put(" \xC2\xB7 " + stats.first + " \xE2\x80\x93 " + stats.last);
  Put("</p>\n");
  if (stats.blocks > 0) {
    Put("<nav class=\"ends\"><a href=\"#b1\">First block</a> "
        "<a href=\"#b" + Number(stats.blocks) + "\">Last block</a></nav>\n");
  }
  Put("</header>\n<main>\n");
}

void PageWriter::BeginLine(int64_t number, const std::string* time,
                           int64_t block) {
  // A separator closes what is open and starts a new section. Other lines go on in the open <pre>;
  // those before the first block get a "lead" one of their own.
  if (time != nullptr) {
    CloseBlock();
    const std::string id = "b" + Number(block);
    Put("<section id=\"" + id + "\">\n<h2><a href=\"#" + id + "\">" + *time +
        "</a></h2>\n<nav class=\"block\">");
    if (block > 1) {
      Put("<a href=\"#b" + Number(block - 1) +
          "\" rel=\"prev\">\xE2\x86\x90 Previous block</a>");
    } else {
      Put("<span>\xE2\x86\x90 Previous block</span>");
    }
    Put(" ");
    // The next block has not been read yet, so the total comes from the first pass. With 3 blocks,
    // block 1 links to #b2 and block 3 gets a plain span.
    if (block < stats_.blocks) {
      Put("<a href=\"#b" + Number(block + 1) +
          "\" rel=\"next\">Next block \xE2\x86\x92</a>");
    } else {
      Put("<span>Next block \xE2\x86\x92</span>");
    }
    Put("</nav>\n<pre>");
    section_open_ = true;
    pre_open_ = true;
  } else if (!pre_open_) {
    Put("<pre class=\"lead\">");
    pre_open_ = true;
  }
  const std::string n = Number(number);
  // Each line is a span with its id; its number, first in it, links to it.
  Put("<span id=\"L" + n + "\"><a href=\"#L" + n + "\">" + n + "</a>");
}

void PageWriter::Text(std::string_view bytes) {
  decoded_.clear();
  // `false` says that more of the line may follow; EndLine passes `true` to finish it.
  decoder_.Decode(bytes, false, &decoded_);
  AppendEscaped(decoded_, &buffer_);
  // AppendEscaped writes to the buffer directly, past the check in Put.
  if (buffer_.size() >= kFlushBytes) Flush();
}

void PageWriter::EndLine() {
  decoded_.clear();
  // Finished before the span closes, so that bytes left over from a cut character stay in this
  // line and do not join the next.
  decoder_.Decode(std::string_view(), true, &decoded_);
  AppendEscaped(decoded_, &buffer_);
  Put("</span>\n");
}

void PageWriter::CloseBlock() {
  // The inner element goes first. The flags make this harmless when nothing is open, or when only
  // the lead <pre> is.
  if (pre_open_) Put("</pre>\n");
  if (section_open_) Put("</section>\n");
  pre_open_ = section_open_ = false;
}

void PageWriter::Finish() {
  // This may still send a last line through BeginLine, Text and EndLine, so it must come before
  // the block is closed and the counts are looked at. If the first pass found 5 blocks and this
  // one 3, empty sections b4 and b5 are added below.
  splitter_.Finish();
  CloseBlock();
  if (splitter_.stats().lines == 0) Put("<p>The file is empty.</p>\n");
  // The file had fewer blocks than the pass before found: the sections the
  // links point to are there all the same.
  for (int64_t b = splitter_.stats().blocks + 1; b <= stats_.blocks; ++b)
    Put("<section id=\"b" + Number(b) + "\"></section>\n");
  Put("</main>\n<footer><a href=\"index.html\">All files</a></footer>\n"
      "</body>\n</html>\n");
  // Empties the buffer only; closing the TextFile is left to the caller, as MakePage does.
  Flush();
}

void PageWriter::Put(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void PageWriter::Flush() {
  out_.Write(buffer_);
  buffer_.clear();
}

std::string_view StyleSheet() {
  // MakeHtmlArchive compares this text with the file on disk, so an edit here reaches existing
  // archives at their next run. The class names and the `pre > span > a:first-child` rule must
  // match the markup of PageWriter and IndexPage.
  return R"(/* The archive's pages: Japanese text in the system's own fonts. */
:root {
  --ink: #1d1d1f;
  --muted: #6b6b70;
  --rule: #d8d8dc;
  --mark: #fff1a8;
  --link: #1f5fa8;
}
body {
  margin: 0 auto;
  max-width: 62em;
  padding: 0 1.2em 3em;
  color: var(--ink);
  background: #fcfcfa;
  font-family: "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Noto Sans JP",
    "Hiragino Kaku Gothic ProN", "Yu Gothic", "Meiryo", sans-serif;
  line-height: 1.55;
}
a { color: var(--link); }
header { border-bottom: 2px solid var(--ink); padding: 1em 0 .6em; }
h1 { font-size: 1.6em; margin: .2em 0; }
h2 { font-size: 1.1em; margin: 0 0 .3em; }
h2 a { color: inherit; text-decoration: none; }
.title { font-size: 1.15em; margin: .2em 0; }
.facts, footer, nav { color: var(--muted); font-size: .92em; }
nav a, nav span { margin-right: 1.2em; }
nav.block span { color: var(--rule); }
section { border-top: 1px solid var(--rule); margin-top: 1.6em; padding-top: .8em; }
section:target h2 { background: var(--mark); }
pre {
  margin: .4em 0;
  font-family: "IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP",
    "MS Gothic", monospace;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
  line-height: 1.45;
}
pre > span > a:first-child {
  display: inline-block;
  min-width: 5ch;
  margin-right: 1.2em;
  text-align: right;
  color: var(--muted);
  text-decoration: none;
  user-select: none;
}
pre > span:target { background: var(--mark); }
table { border-collapse: collapse; width: 100%; margin-top: 1em; }
th, td { text-align: left; padding: .3em .7em; border-bottom: 1px solid var(--rule); vertical-align: top; }
th { border-bottom: 2px solid var(--ink); }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.date { white-space: nowrap; }
footer { margin-top: 2em; border-top: 1px solid var(--rule); padding-top: .6em; }
@media print {
  body { max-width: none; background: #fff; color: #000; padding: 0; font-size: 10pt; }
  nav, footer { display: none; }
  a { color: inherit; text-decoration: none; }
  pre > span > a:first-child { color: #555; }
  section { break-inside: auto; }
  h2 { break-after: avoid; }
  pre > span:target, section:target h2 { background: none; }
}
)";
}

}  // namespace orikan::html
