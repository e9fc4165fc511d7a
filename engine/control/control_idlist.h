// Line shapes of the ID listings read from the session log after the main
// pass: the user records of an OLT user list and the header line of a
// board article. Pure tests and field extraction on one line, and the
// listings' records made ahead.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/core/short_text.h"
#include "engine/io/main_lines.h"
#include "engine/io/text_file.h"
#include "platform/env.h"

namespace orikan {

// The article listing's view of the log's lines: a header line, and the
// line after it with the author's name, make one record.
class ArticleIdScan {
 public:
  // Takes the next line (its first 255 bytes); `last` when it is the log's
  // last line. A record found is written to `out`.
  void Take(std::string_view line, bool last, TextFile& out);
  // A header was taken and the next line is its name: the two are read as
  // one step.
  bool expects_name() const { return header_pending_; }

 private:
  std::string header_;  // at most 34 bytes, reused
  bool header_pending_ = false;
};

// The OLT listing's view of one line: its records written to `out`.
void TakeOltRecord(std::string_view line, bool last, TextFile& out);

// The ID listings' records, made from the main pass's lines as they are
// read (the session log's lines, the same bytes the listings read after
// it): the article records and the OLT records, each into a file without a
// name, as the listings would write them into id.lst. The listings, when
// their turn comes, copy them over instead of reading the log again; the
// console, id.lst and every stop stay as without it. A failure here only
// means the listings read the log themselves.
class IdRecordsTap : public RawLineTap {
 public:
  // Null when no file without a name can be made in `directory`.
  static std::unique_ptr<IdRecordsTap> Make(Env& env,
                                            std::string_view directory,
                                            bool articles, bool olt);
  void Take(std::string_view line, bool last) override;
  // After the last line was taken: the records flushed, true when every
  // one was written.
  bool Finish();
  // After Finish: the records, from their start; null when they cannot be
  // read back.
  File* ArticleRecords() { return FromStart(articles_held_.get()); }
  File* OltRecords() { return FromStart(olt_held_.get()); }
  bool articles() const { return articles_; }
  bool olt() const { return olt_; }

 private:
  IdRecordsTap(bool articles, bool olt) : articles_(articles), olt_(olt) {}
  static File* FromStart(File* file) {
    return file != nullptr && file->Rewind() ? file : nullptr;
  }
  const bool articles_;
  const bool olt_;
  bool failed_ = false;
  ArticleIdScan scan_;
  TextFile articles_out_;
  TextFile olt_out_;
  std::unique_ptr<File> articles_held_;  // after Finish
  std::unique_ptr<File> olt_held_;
};

// An OLT user list line of one record (38 bytes) or two side by side (78
// bytes, the second at byte 41): "ID______ [..:...:...........]【漢字】" or
// with "カナ". Only the first record is checked.
bool IsOltUserRecordLine(std::string_view line);

// The line without a leading "★タイトル " when it has one.
std::string_view StripArticleTitlePrefix(std::string_view line);

// An article header, "(ID______)  yy/mm/dd  hh:mm  (nnn)", 34 bytes.
// REQUIRES: the title prefix is already stripped.
bool IsArticleHeaderLine(std::string_view line);

// The name of an article's author from the line after its header: the text
// after the last full-width space (or, without one, after the last space),
// trimmed at both ends; "?" when the line holds no space of either kind.
ShortText ArticleAuthorName(const ShortText& line);

}  // namespace orikan
