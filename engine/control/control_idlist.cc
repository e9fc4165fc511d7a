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

}  // namespace

void ArticleIdScan::Take(std::string_view line, bool last, TextFile& out) {
  if (header_pending_) {
    // The name is on the line after a header, which is not examined as a
    // header itself.
    WriteIdRecord(out, std::string_view(header_).substr(1, 8),
                  ArticleAuthorName(ShortText(line)));
    header_pending_ = false;
    return;
  }
  if (last) return;  // the last line is never examined
  std::string_view header = StripArticleTitlePrefix(line);
  if (!IsArticleHeaderLine(header)) return;
  header_.assign(header);
  header_pending_ = true;
}

void TakeOltRecord(std::string_view line, bool last, TextFile& out) {
  // A record line that is the last line of the input is not listed.
  if (last || !IsOltUserRecordLine(line)) return;
  WriteIdRecord(out, line.substr(0, 8), TrimBoth(ShortText(line.substr(17, 12))));
  if (line.size() == 78)
    WriteIdRecord(out, line.substr(40, 8),
                  TrimBoth(ShortText(line.substr(57, 12))));
}

// ----- the records made from the main pass's lines -----

std::unique_ptr<IdRecordsTap> IdRecordsTap::Make(Env& env,
                                                 std::string_view directory,
                                                 bool articles, bool olt) {
  std::unique_ptr<IdRecordsTap> tap(new IdRecordsTap(articles, olt));
  // Only a line of a record's length, or the one after a header, can make
  // a record.
  if (articles) {
    tap->Want(34);
    tap->Want(34 + text::kIdListingTitlePrefix.size());
  }
  if (olt) {
    tap->Want(38);
    tap->Want(78);
  }
  int error = 0;
  if (articles) {
    std::unique_ptr<File> file = env.OpenNameless(directory, &error);
    if (!file) return nullptr;
    tap->articles_out_.Adopt(std::move(file), "id.lst", OpenMode::kCreateTemp);
  }
  if (olt) {
    std::unique_ptr<File> file = env.OpenNameless(directory, &error);
    if (!file) return nullptr;
    tap->olt_out_.Adopt(std::move(file), "id.lst", OpenMode::kCreateTemp);
  }
  return tap;
}

void IdRecordsTap::Take(std::string_view line, bool last) {
  if (failed_) return;
  try {
    if (articles_) scan_.Take(line, last, articles_out_);
    if (olt_) TakeOltRecord(line, last, olt_out_);
    WantNext(scan_.expects_name());
  } catch (const IoFailure&) {
    failed_ = true;  // the listings read the log at their turn
  }
}

bool IdRecordsTap::Finish() {
  if (failed_) return false;
  try {
    if (articles_ && !(articles_held_ = articles_out_.Release())) return false;
    if (olt_ && !(olt_held_ = olt_out_.Release())) return false;
  } catch (const IoFailure&) {
    return false;
  }
  return true;
}

void Run::StartIdListingsAhead() {
  if (!v.AnyIdListing()) return;
  ids_tap_ = IdRecordsTap::Make(env, v.output_directory.view(),
                                v.list_article_ids, v.list_olt_ids);
}

void Run::StopIdListingsAhead() { ids_tap_.reset(); }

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
  // No line is read ahead any more: a main pass that ended at a logout
  // leaves its thread reading on, and taking records, otherwise.
  StopLinesAhead();
  // The records made on the way are the listings only when the main pass
  // read the whole log; else (a pass that ended at the first logout, its
  // lines read ahead as far as they went) the log is read for them.
  if (ids_tap_ && main_pass_at_end_ && ids_tap_->Finish()) {
    IdRecordsTap& job = *ids_tap_;
    auto records = [&](File* held) -> File& {
      if (held == nullptr) throw MakeIoFailure(kIoReadError, kPlaceRead, log);
      return *held;
    };
    if (job.articles()) {
      StartIdListing(*this, text::kIdListingArticle, log);
      work_in.Close();
      AppendRecordsFrom(records(ids_tap_->ArticleRecords()), log, id_list_file);
      NextTabStop();
      Print(text::kIdListingEnd);
      EndLine();
    }
    if (job.olt()) {
      if (job.articles()) {
        // As the one pass for both: the log is not opened again.
        Print(text::kIdListingOlt);
        if (!LogExists(log)) IdListingInputMissing(*this, log);
      } else {
        StartIdListing(*this, text::kIdListingOlt, log);
        work_in.Close();
      }
      AppendRecordsFrom(records(ids_tap_->OltRecords()), log, id_list_file);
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
