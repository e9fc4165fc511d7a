// The two ID listings that run after the main pass: user IDs with names
// from board article headers and from OLT user lists, read from the
// session log's backup and appended plainly to id.lst.
#include "engine/control/control_idlist.h"

#include <cstring>
#include <vector>

#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/texts_sections.h"

namespace orikan {

namespace {

bool IsSpaceAt(std::string_view line, int pos) {
  return pos >= 1 && static_cast<size_t>(pos) <= line.size() &&
         line[pos - 1] == ' ';
}
bool IsByteAt(std::string_view line, int pos, char b) {
  return pos >= 1 && static_cast<size_t>(pos) <= line.size() &&
         line[pos - 1] == b;
}

// Removes everything up to and including the first `sep`, again and again
// until none is left; false when `line` held no `sep` at all.
bool CutThroughLast(std::string_view& line, std::string_view sep) {
  bool found = false;
  for (int p = Find(line, sep); p != 0; p = Find(line, sep)) {
    line.remove_prefix(p - 1 + sep.size());
    found = true;
  }
  return found;
}

}  // namespace

bool IsOltUserRecordLine(std::string_view line) {
  if (line.size() != 38 && line.size() != 78) return false;
  return IsSpaceAt(line, 9) && IsByteAt(line, 10, '[') &&
         IsByteAt(line, 13, ':') && IsByteAt(line, 17, ':') &&
         IsByteAt(line, 30, ']') && HasAt(line, 31, text::kOltRecordOpen) &&
         (HasAt(line, 33, text::kOltRecordKanji) ||
          HasAt(line, 33, text::kOltRecordKana)) &&
         HasAt(line, 37, text::kOltRecordClose);
}

std::string_view StripArticleTitlePrefix(std::string_view line) {
  if (BeginsWith(line, text::kIdListingTitlePrefix))
    line.remove_prefix(text::kIdListingTitlePrefix.size());
  return line;
}

bool IsArticleHeaderLine(std::string_view line) {
  return line.size() == 34 && IsByteAt(line, 1, '(') &&
         IsByteAt(line, 10, ')') && IsSpaceAt(line, 11) &&
         IsSpaceAt(line, 12) && IsByteAt(line, 15, '/') &&
         IsByteAt(line, 18, '/') && IsSpaceAt(line, 21) &&
         IsSpaceAt(line, 22) && IsByteAt(line, 25, ':') &&
         IsSpaceAt(line, 28) && IsSpaceAt(line, 29) &&
         IsByteAt(line, 30, '(') && IsByteAt(line, 34, ')');
}

ShortText ArticleAuthorName(const ShortText& line) {
  std::string_view rest = line.view();
  if (!CutThroughLast(rest, text::kIdListingWideSpace) &&
      !CutThroughLast(rest, " "))
    return ShortText(text::kIdListingUnknownName);
  return TrimBoth(ShortText(rest));
}

namespace {

// Writes one id.lst record plainly: the ID field as found, two spaces and
// the name. Written in pieces so a record is never cut at 255 bytes.
void WriteIdRecord(TextFile& file, std::string_view id, std::string_view name) {
  file.Write(id);
  file.Write(text::kIdListingSeparator);
  file.Write(name);
  file.Write("\r\n");
}

// The stop for a listing whose input is gone.
[[noreturn]] void IdListingInputMissing(Run& run, std::string_view name) {
  run.EndLine();
  run.BeginStopMessage();
  run.PrintPath(name);
  run.Print(text::kIdListingNotFound);
  run.Print(text::kIdListingAbort);
  run.EndLine();
  run.Stop(RunStop::kStopped);
}

// Prints the listing's label and opens the backup for reading; a missing
// backup stops the run.
void StartIdListing(Run& run, std::string_view label,
                    std::string_view backup_name) {
  run.Print(label);
  if (!run.LogExists(backup_name)) IdListingInputMissing(run, backup_name);
  if (!run.OpenTextFile(run.work_in, backup_name, OpenMode::kRead))
    run.FileAccessStop(backup_name);
  run.work_in.set_lf_line_ends(run.v.lf_line_ends);
}

// The article listing's and the OLT listing's view of one line each, so
// the single listings and the one pass for both share them.
class ArticleIdScan {
 public:
  // Takes the next line; `last` when it is the log's last line.
  void Take(const ShortText& line, bool last, TextFile& out) {
    if (header_pending_) {
      // The name is on the line after a header, which is not examined as
      // a header itself.
      WriteIdRecord(out, std::string_view(header_).substr(1, 8),
                    ArticleAuthorName(line));
      header_pending_ = false;
      return;
    }
    if (last) return;  // the last line is never examined
    std::string_view header = StripArticleTitlePrefix(line);
    if (!IsArticleHeaderLine(header)) return;
    header_.assign(header);
    header_pending_ = true;
  }
  // A header was taken and the next line is its name: the two are read as
  // one step.
  bool expects_name() const { return header_pending_; }

 private:
  std::string header_;  // at most 34 bytes, reused
  bool header_pending_ = false;
};

void TakeOltRecord(const ShortText& line, bool last, TextFile& out) {
  // A record line that is the last line of the input is not listed.
  if (last || !IsOltUserRecordLine(line)) return;
  WriteIdRecord(out, line.Sub(1, 8), TrimBoth(ShortText(line.Sub(18, 12))));
  if (line.size() == 78)
    WriteIdRecord(out, line.Sub(41, 8), TrimBoth(ShortText(line.Sub(58, 12))));
}

}  // namespace

// ----- the listings made ahead -----

std::unique_ptr<IdListingsAhead> IdListingsAhead::Start(Env& env, Job job) {
  if (!env.ThreadSafe()) return nullptr;
  std::unique_ptr<IdListingsAhead> ahead(new IdListingsAhead(env, std::move(job)));
  int error = 0;
  const Job& j = ahead->job_;
  if (j.articles && !(ahead->articles_ = env.OpenNameless(j.directory, &error)))
    return nullptr;
  if (j.olt && !(ahead->olt_ = env.OpenNameless(j.directory, &error)))
    return nullptr;
  IdListingsAhead* a = ahead.get();
  if (!a->worker_.Start(env, [a](std::stop_token stop) { return a->Work(stop); }))
    return nullptr;
  return ahead;
}

bool IdListingsAhead::Finish() { return worker_.Finish(); }

bool IdListingsAhead::Work(std::stop_token stop) {
  // The same line scans as the listings, over files of this thread only.
  TextFile in;
  TextFile articles_out;
  TextFile olt_out;
  try {
    if (!in.Open(env_, job_.log_path, OpenMode::kRead)) return false;
    in.set_lf_line_ends(job_.lf_line_ends);
    if (job_.articles)
      articles_out.Adopt(std::move(articles_), "id.lst", OpenMode::kCreateTemp);
    if (job_.olt) olt_out.Adopt(std::move(olt_), "id.lst", OpenMode::kCreateTemp);
    ArticleIdScan articles;
    ShortText line;
    unsigned lines = 0;
    while (!in.AtEnd()) {
      if ((++lines & 0xFFF) == 0 && stop.stop_requested()) return false;
      in.ReadLine(line);
      const bool last = in.AtEnd();
      if (job_.articles) articles.Take(line, last, articles_out);
      if (job_.olt) TakeOltRecord(line, last, olt_out);
    }
    in.Close();
    if (job_.articles && !(articles_ = articles_out.Release())) return false;
    if (job_.olt && !(olt_ = olt_out.Release())) return false;
    return true;
  } catch (const IoFailure&) {
    // The listings read the log themselves and meet the failure there.
    return false;
  }
}

void Run::StartIdListingsAhead() {
  if (!v.AnyIdListing()) return;
  IdListingsAhead::Job job;
  job.log_path.assign(OriginalLogPath());
  job.lf_line_ends = v.lf_line_ends;
  job.articles = v.list_article_ids;
  job.olt = v.list_olt_ids;
  job.directory.assign(v.output_directory.view());
  ids_ahead_ = IdListingsAhead::Start(env, std::move(job));
}

void Run::StopIdListingsAhead() { ids_ahead_.reset(); }

void Run::AppendRecordsFrom(File& held, std::string_view name, TextFile& to) {
  // Copied in large pieces, each cut after its last whole record and with
  // a stop check before it, so a stop leaves id.lst ending with a whole
  // line. Every record ends with CR LF, and a CR LF occurs nowhere else: a
  // field never holds the line end it was read up to.
  constexpr size_t kPiece = 64 * 1024;
  constexpr size_t kLongestRecord = 1024;  // 8 + 2 + 255 + 2 bytes, and room
  std::vector<char> buf(kPiece + kLongestRecord);
  size_t kept = 0;  // an unfinished record carried over, < kLongestRecord
  for (;;) {
    CheckStopRequest();
    const long n = held.Read(buf.data() + kept, kPiece);
    if (n < 0) throw MakeIoFailure(kIoReadError, kPlaceRead, name);
    if (n == 0) break;
    const size_t have = kept + static_cast<size_t>(n);
    size_t whole = have;
    while (whole >= 2 && !(buf[whole - 2] == '\r' && buf[whole - 1] == '\n'))
      --whole;
    // Bytes that are no record are copied as they are.
    if (whole < 2 || have - whole >= kLongestRecord) whole = have;
    to.Write(std::string_view(buf.data(), whole));
    kept = have - whole;
    std::memmove(buf.data(), buf.data() + whole, kept);
  }
  if (kept > 0) to.Write(std::string_view(buf.data(), kept));
}

void Run::CollectIdListings() {
  const ShortText& log = OriginalLogPath();
  if (ids_ahead_ && ids_ahead_->Finish()) {
    const IdListingsAhead::Job& job = ids_ahead_->job();
    auto records = [&](File* held) -> File& {
      if (held == nullptr) throw MakeIoFailure(kIoReadError, kPlaceRead, log);
      return *held;
    };
    if (job.articles) {
      StartIdListing(*this, text::kIdListingArticle, log);
      work_in.Close();
      AppendRecordsFrom(records(ids_ahead_->ArticleRecords()), log, id_list_file);
      NextTabStop();
      Print(text::kIdListingEnd);
      EndLine();
    }
    if (job.olt) {
      if (job.articles) {
        // As the one pass for both: the log is not opened again.
        Print(text::kIdListingOlt);
        if (!LogExists(log)) IdListingInputMissing(*this, log);
      } else {
        StartIdListing(*this, text::kIdListingOlt, log);
        work_in.Close();
      }
      AppendRecordsFrom(records(ids_ahead_->OltRecords()), log, id_list_file);
      NextTabStop();
      NextTabStop();
      Print(text::kIdListingEnd);
      EndLine();
    }
    StopIdListingsAhead();
    return;
  }
  StopIdListingsAhead();
  if (v.list_article_ids && v.list_olt_ids) {
    CollectArticleAndOltIds(log);
  } else if (v.list_article_ids) {
    CollectArticleIds(log);
  } else if (v.list_olt_ids) {
    CollectOltIds(log);
  }
}

void Run::CollectArticleAndOltIds(std::string_view log_name) {
  // One pass for both listings: the article records go to id.lst as they
  // are found, the OLT records wait in a file without a name and follow
  // them, so id.lst and the console end as after one pass for each. Where
  // no such file can be made, the log is read once for each.
  int error = 0;
  std::unique_ptr<File> held = env.OpenNameless(v.output_directory, &error);
  if (!held) {
    CollectArticleIds(log_name);
    CollectOltIds(log_name);
    return;
  }
  StartIdListing(*this, text::kIdListingArticle, log_name);
  work_out.Adopt(std::move(held), "id.lst", OpenMode::kCreateTemp);
  ArticleIdScan articles;
  ShortText line;
  while (!work_in.AtEnd()) {
    if (!articles.expects_name()) CheckStopRequest();
    work_in.ReadLine(line);
    const bool last = work_in.AtEnd();
    articles.Take(line, last, id_list_file);
    TakeOltRecord(line, last, work_out);
  }
  work_in.Close();
  held = work_out.Release();
  if (!held || !held->Rewind())
    throw MakeIoFailure(kIoReadError, kPlaceRead, log_name);
  NextTabStop();
  Print(text::kIdListingEnd);
  EndLine();

  Print(text::kIdListingOlt);
  if (!LogExists(log_name)) IdListingInputMissing(*this, log_name);
  AppendRecordsFrom(*held, log_name, id_list_file);
  NextTabStop();
  NextTabStop();
  Print(text::kIdListingEnd);
  EndLine();
}

void Run::CollectArticleIds(std::string_view backup_name) {
  StartIdListing(*this, text::kIdListingArticle, backup_name);
  ArticleIdScan articles;
  ShortText line;
  while (!work_in.AtEnd()) {
    if (!articles.expects_name()) CheckStopRequest();
    work_in.ReadLine(line);
    articles.Take(line, work_in.AtEnd(), id_list_file);
  }
  work_in.Close();
  NextTabStop();
  Print(text::kIdListingEnd);
  EndLine();
}

void Run::CollectOltIds(std::string_view backup_name) {
  StartIdListing(*this, text::kIdListingOlt, backup_name);
  ShortText line;
  while (!work_in.AtEnd()) {
    CheckStopRequest();
    work_in.ReadLine(line);
    TakeOltRecord(line, work_in.AtEnd(), id_list_file);
  }
  work_in.Close();
  NextTabStop();
  NextTabStop();
  Print(text::kIdListingEnd);
  EndLine();
}

}  // namespace orikan
