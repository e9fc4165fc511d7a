// The pages of the HTML archive: one output file (Shift-JIS, CR LF lines)
// read a chunk at a time and written as one HTML page, every line its own
// anchor, every run's block (from one separator line to the next) a section
// of its own; and the text rules every page shares.
//
// A file's bytes are outside input: every character of it is escaped or
// shown as a visible stand-in, so none becomes markup, script or a link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sjis.h"

namespace orikan {

class TextFile;

namespace html {

// A separator line: "*", 27 hyphens, two spaces, a 16-byte file time
// ("1995.10. 6 07:05"), two spaces, 27 hyphens, "*".
inline constexpr size_t kSeparatorBytes = 76;

// The time of `line` when it is a separator line, as "1995-10-06 07:05";
// false when it is none (also when its time does not read as one).
bool SeparatorTime(std::string_view line, std::string* time);

// Append `utf8` to *out as HTML text: & < > " ' as character references,
// each C0 control byte as its control picture (U+2400 + byte), DEL as
// U+2421, a C1 control as U+FFFD.
void AppendEscaped(std::string_view utf8, std::string* out);

// Append CP932 `bytes` decoded (a pair CP932 lacks as 〓, any other byte
// that does not decode as U+FFFD) and escaped as AppendEscaped does.
void AppendDecodedEscaped(std::string_view bytes, std::string* out);

// A file name of the output folder as it stands in an href: the only
// bytes such names have beyond letters, digits, "_" and "." are spaces,
// written as %20.
std::string HrefName(std::string_view name);

// What one pass over a file found.
struct FileStats {
  int64_t lines = 0;
  int64_t blocks = 0;  // separator lines that begin a block
  // Runs: blocks whose separator line differs from the block's before it
  // (one run's several visits to a forum share one separator line).
  int64_t runs = 0;
  std::string first, last;  // the first and last block's time, or empty
};

// The lines of a file fed in chunks of any size. A line ends at CR LF, at
// a lone CR or at a lone LF; a last line without a line end is a line. A
// line begins a block when it is a separator line that is the file's
// first line or follows an empty line, and fewer than `max_blocks` blocks
// began before it. At most kSeparatorBytes bytes of a line are held;
// the rest passes through as it comes.
class LineSplitter {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // Line `number` (from 1) begins; `time` is its block's time when the
    // line begins block `block` (from 1), otherwise null.
    virtual void BeginLine(int64_t number, const std::string* time,
                           int64_t block) = 0;
    virtual void Text(std::string_view bytes) = 0;  // line end left out
    virtual void EndLine() = 0;
  };

  explicit LineSplitter(Sink& sink, int64_t max_blocks = INT64_MAX)
      : sink_(sink), max_blocks_(max_blocks) {}
  void Feed(std::string_view chunk);
  void Finish();  // the end of the file

  const FileStats& stats() const { return stats_; }

 private:
  void AddText(std::string_view bytes);
  void OpenLine();  // the held start is no separator: the line begins
  void EndOfLine();

  Sink& sink_;
  int64_t max_blocks_;
  FileStats stats_;
  std::string held_;     // the line's first bytes, before it began
  bool begun_ = false;   // the line's BeginLine is made
  bool any_ = false;     // a byte of the line (or its end) has come
  bool cr_ = false;      // a CR came last: LF after it ends the same line
  bool previous_empty_ = true;  // the line before was empty (or none)
  std::string last_separator_;
};

// The page of one output file, written to `out` as the file's chunks come
// (Add), then ended (Finish). `stats` is what a pass over the same bytes
// found (LineSplitter): its blocks are the sections, linked to each other.
class PageWriter : private LineSplitter::Sink {
 public:
  // `name`: the file's name; `kind`, `title`: UTF-8 text for the heading
  // (title may be empty).
  PageWriter(TextFile& out, std::string_view name, std::string_view kind,
             std::string_view title, const FileStats& stats);
  void Add(std::string_view chunk) { splitter_.Feed(chunk); }
  void Finish();

 private:
  void BeginLine(int64_t number, const std::string* time,
                 int64_t block) override;
  void Text(std::string_view bytes) override;
  void EndLine() override;
  void CloseBlock();
  void Put(std::string_view bytes);
  void Flush();

  TextFile& out_;
  FileStats stats_;
  LineSplitter splitter_;
  sjis::Decoder decoder_;
  std::string buffer_;
  std::string decoded_;
  bool pre_open_ = false;
  bool section_open_ = false;
};

// The archive's one style sheet.
std::string_view StyleSheet();

}  // namespace html
}  // namespace orikan
