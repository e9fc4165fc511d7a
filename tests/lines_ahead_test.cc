// LinesAhead: a pass's lines read ahead on a thread are exactly what the
// pass's own reader reads, and a read failure comes where that reader meets
// it.
#include "engine/io/lines_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/edition/edition_reader.h"
#include "engine/io/text_file.h"
#include "platform/dry_run_env.h"
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/memory_file.h"

namespace orikan {
namespace {

using testing::MemoryFile;

// A line as the SIG scan reads it. Read in place, every field is known;
// read ahead, a line that came in a run has only its size.
struct Scan {
  int first = 0;
  bool long_line = false;
  bool line_end = true;
  bool candidate = false;
  bool prompt = false;
  std::string last;      // the last piece (ahead: where the record holds it)
  bool in_run = false;   // ahead: came in a run
  // In place: what the scan may need of it (see Kind::kScanned): the line
  // alone with its flags, and its bytes.
  bool alone = false;
  bool bytes = false;
};

struct Lines {
  std::vector<std::string> lines;  // each line as its kind reads it, shown
  std::vector<Scan> scanned;       // kScanned
  bool failed = false;
  IoFailure failure{};
};

using Kind = LinesAhead::Kind;

// The lines read ahead give the scan what it needs of every line: each
// line's size; the flags of every line it needs alone (a candidate, the
// lines after one up to a prompt, a long line, a last line cut short); the
// bytes of every line it looks at (a candidate, and after a title the
// empty line and the menu after it); any bytes they hold are the line's.
void ExpectScanContract(const Lines& got, const Lines& want,
                        const std::string& what) {
  ASSERT_EQ(got.scanned.size(), want.scanned.size()) << what;
  for (size_t i = 0; i < want.scanned.size(); ++i) {
    const Scan& g = got.scanned[i];
    const Scan& w = want.scanned[i];
    const std::string at = what + ", line " + std::to_string(i + 1);
    ASSERT_EQ(g.first, w.first) << at;
    if (g.in_run) {
      ASSERT_FALSE(w.alone) << at;
    } else {
      ASSERT_EQ(g.long_line, w.long_line) << at;
      ASSERT_EQ(g.line_end, w.line_end) << at;
      ASSERT_EQ(g.candidate, w.candidate) << at;
      ASSERT_EQ(g.prompt, w.prompt) << at;
    }
    if (w.bytes || !g.last.empty()) {
      ASSERT_EQ(g.last, w.last) << at;
    }
  }
}

// The scan's tests for these lines: a line that begins with "c" is a
// candidate, one that begins with "p" a prompt; a candidate that begins
// with "cm" a title whose menu the scan only counts.
class LetterTests : public ScanLineTests {
 public:
  bool Candidate(std::string_view line, bool) const override {
    return !line.empty() && line[0] == 'c';
  }
  bool Prompt(std::string_view line) const override {
    return !line.empty() && line[0] == 'p';
  }
  bool CountsMenu(std::string_view line) const override {
    return line.size() >= 2 && line[0] == 'c' && line[1] == 'm';
  }
};
const LetterTests kLetterTests;

// A last line "last" without a line end gives "4", while the same line properly ended gives "4
// end", so a lost or invented line end shows up as a difference.
std::string Length(int64_t length, bool line_end) {
  return std::to_string(length) + (line_end ? " end" : "");
}

// What the scan may need of each line, whatever it makes of the lines
// before: a candidate's bytes, the lines after it to a prompt alone (a menu
// it counts); after a title, the next line's bytes (whether it is empty)
// and, when that is empty, those of the ten after it (a forum menu, which
// may hold further candidates the scan then takes for menu lines); a long
// line and a last line cut short alone.
void MarkWhatTheScanNeeds(std::vector<Scan>& lines) {
  const size_t n = lines.size();
  for (size_t i = 0; i < n; ++i) {
    Scan& s = lines[i];
    if (s.long_line || !s.line_end) s.alone = true;
    if (!s.candidate) continue;
    s.bytes = s.alone = true;
    for (size_t k = i + 1; k < n; ++k) {
      lines[k].alone = true;
      if (lines[k].prompt) break;
    }
    if (kLetterTests.CountsMenu(s.last) || i + 1 >= n) continue;
    lines[i + 1].bytes = lines[i + 1].alone = true;
    if (!lines[i + 1].last.empty()) continue;
    for (size_t k = i + 2; k <= i + 11 && k < n; ++k)
      lines[k].bytes = lines[k].alone = true;
  }
}

// As each pass's own reader reads a file: the main pass's line reader, the
// SIG scan, the long-line check's steps.
Lines ReadInPlace(const std::string& bytes, bool lf, Kind kind, size_t chunk,
                  size_t fail_at = SIZE_MAX) {
  Lines got;
  TextFile in;
  in.Adopt(std::make_unique<MemoryFile>(bytes, chunk, fail_at), "van.log",
           OpenMode::kRead);
  in.set_lf_line_ends(lf);
  ShortText line;
  try {
    while (!in.AtEnd()) {
      switch (kind) {
        case Kind::kCleaned:
          in.ReadLine(line);
          CleanLine(line);
          RemoveRejectNotice(line);
          got.lines.emplace_back(line.view());
          break;
        case Kind::kScanned: {
          const int first = in.ReadPiece(line.mutable_data(), ShortText::kMax);
          line.set_size(first);
          const bool long_line = !in.AtLineEnd();
          while (!in.AtLineEnd())
            line.set_size(in.ReadPiece(line.mutable_data(), ShortText::kMax));
          const bool line_end = !in.AtEnd();
          in.ConsumeLineEnd();
          Scan scan;
          scan.first = first;
          scan.long_line = long_line;
          scan.line_end = line_end;
          scan.candidate = kLetterTests.Candidate(line.view(), false);
          scan.prompt = kLetterTests.Prompt(line.view());
          scan.last = line.view();
          got.scanned.push_back(scan);
          break;
        }
        case Kind::kLengths: {
          bool line_end = false;
          const int64_t length = in.SkipLine(&line_end);
          got.lines.push_back(Length(length, line_end));
          break;
        }
      }
    }
  } catch (const IoFailure& f) {
    got.failed = true;
    got.failure = f;
  }
  MarkWhatTheScanNeeds(got.scanned);
  return got;
}

// `split`: the scan's lanes, or none.
Lines ReadAhead(const std::string& bytes, bool lf, Kind kind, size_t chunk,
                size_t fail_at = SIZE_MAX,
                const LinesAhead::Split* split = nullptr,
                Env* env = nullptr, int* lanes = nullptr) {
  Lines got;
  testing::ForwardingEnv threads(true);
  if (env == nullptr) env = &threads;
  std::unique_ptr<LinesAhead> started =
      LinesAhead::Start(*env, std::make_unique<MemoryFile>(bytes, chunk, fail_at),
                        "van.log", lf, kind, {}, &kLetterTests, split);
  if (lanes != nullptr && started) *lanes = started->lanes();
  if (!started) {
    ADD_FAILURE() << "no thread";
    return got;
  }
  LinesAhead& ahead = *started;
  ShortText line;
  try {
    while (!ahead.AtEnd()) {
      switch (kind) {
        case Kind::kCleaned:
          ahead.Take(line);
          got.lines.emplace_back(line.view());
          break;
        case Kind::kScanned: {
          const ScannedLine read = ahead.TakeScanned(line);
          if (read.sizes != nullptr) {
            int sum = 0;
            for (int i = 0; i < read.lines; ++i) {
              Scan scan;
              scan.first = read.sizes[i];
              scan.in_run = true;
              sum += scan.first;
              got.scanned.push_back(scan);
            }
            EXPECT_EQ(sum, read.first);
            EXPECT_TRUE(line.empty());
            break;
          }
          EXPECT_EQ(read.lines, 1);
          Scan scan;
          scan.first = read.first;
          scan.long_line = read.long_line;
          scan.line_end = read.line_end;
          scan.candidate = read.candidate;
          scan.prompt = read.prompt;
          scan.last = line.view();
          got.scanned.push_back(scan);
          break;
        }
        case Kind::kLengths: {
          bool line_end = false;
          const int64_t length = ahead.TakeLength(&line_end);
          got.lines.push_back(Length(length, line_end));
          break;
        }
      }
    }
    EXPECT_TRUE(ahead.AtEnd());  // the end stays the end
    EXPECT_FALSE(ahead.Next(line));
  } catch (const IoFailure& f) {
    got.failed = true;
    got.failure = f;
  }
  return got;
}

constexpr Kind kKinds[] = {Kind::kCleaned, Kind::kScanned, Kind::kLengths};

// Many lines of every length from 0 to 300, with debris and the reject
// notice here and there: far more than the ring of pieces holds.
std::string ManyLines(const char* end) {
  std::string s;
  for (int i = 0; i < 60000; ++i) {
    std::string line(static_cast<size_t>(i * 7 % 301),
                     static_cast<char>('a' + i % 26));
    if (i % 97 == 0) line += "x\bY\a\x11";
    if (i % 89 == 0) line = "PLEASE TRY AGAIN(REJECTED)" + line;
    if (i % 31 == 0) line = "p" + line;
    s += line + end;
  }
  return s;
}

// Every 60 lines, a title with an empty line and a menu after it (which
// holds further titles, one whose menu is counted), and a title followed by
// 20 lines before a prompt.
std::string Menus() {
  std::string menus;
  for (int i = 0; i < 40000; ++i) {
    const int k = i % 60;
    menus += k == 0 || k == 30 ? "ctitle " + std::to_string(i)
             : k == 1 || k == 6 ? std::string()
             : k == 4          ? "cmenu " + std::to_string(i)  // counted
             : k == 5          ? "ctitle in a menu"            // next: empty
             : k == 8          ? "ctitle " + std::to_string(i) // next: not
             : k < 11          ? "menu item " + std::to_string(k)
             : k == 11 || k == 51 ? std::string("prompt")
                                  : std::string(static_cast<size_t>(1 + i % 200), 'x');
    menus += "\r\n";
  }
  return menus;
}

TEST(LinesAheadTest, SameLinesAsTheLineReader) {
  struct Row {
    const char* what;
    std::string bytes;
    bool lf;
  };
  const Row rows[] = {
      {"empty", "", false},
      {"CR LF lines", "a\r\nbc\r\n\r\nd\r\n", false},
      {"a lone CR, a lone LF, no last line end", "a\rb\nc\r\nlast", false},
      {"LF line ends, a CR as data", "a\nb\rc\n\nlast", true},
      {"a Ctrl-Z ends it",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       false},
      {"lines of 255, 256 and 600 bytes",
       std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r\n" +
           std::string(600, 'z') + "\r\nend\r\n",
       false},
      {"debris and the reject notice",
       "ab\bc\a\x11\r\nPLEASE TRY AGAIN(REJECTED)ok\r\n\x82\xa0\b\b\r\n",
       false},
      {"many CR LF lines", ManyLines("\r\n"), false},
      {"many LF lines", ManyLines("\n"), true},
      {"titles and menus", Menus(), false},
  };
  for (const Row& row : rows) {
    for (Kind kind : kKinds) {
      for (size_t chunk : {size_t{1} << 20, size_t{4093}, size_t{1}}) {
        if (chunk == 1 && row.bytes.size() > 10000) continue;
        const Lines want = ReadInPlace(row.bytes, row.lf, kind, chunk);
        const Lines got = ReadAhead(row.bytes, row.lf, kind, chunk);
        ASSERT_FALSE(want.failed);
        EXPECT_FALSE(got.failed) << row.what;
        EXPECT_EQ(got.lines, want.lines)
            << row.what << ", kind " << static_cast<int>(kind) << ", reads of "
            << chunk;
        ExpectScanContract(got, want, row.what);
      }
    }
  }
}

TEST(LinesAheadTest, ReadFailureComesAfterTheLinesReadBeforeIt) {
  const std::string bytes = ManyLines("\r\n");
  for (Kind kind : kKinds) {
    for (size_t fail_at : {size_t{0}, size_t{100}, size_t{70000},
                           bytes.size() / 2, bytes.size() - 1}) {
      const Lines want = ReadInPlace(bytes, false, kind, 4096, fail_at);
      const Lines got = ReadAhead(bytes, false, kind, 4096, fail_at);
      ASSERT_TRUE(want.failed) << fail_at;
      ASSERT_TRUE(got.failed) << fail_at;
      EXPECT_EQ(got.lines, want.lines) << fail_at;
      ExpectScanContract(got, want, "failing at " + std::to_string(fail_at));
      EXPECT_EQ(got.failure.code, want.failure.code);
      EXPECT_EQ(got.failure.place, want.failure.place);
      EXPECT_EQ(got.failure.file, want.failure.file);
    }
  }
}

// An Env whose files without a name take `room` bytes, then fail (a full
// disk under the spills), or that makes none.
class SpillEnv : public testing::ForwardingEnv {
 public:
  explicit SpillEnv(int64_t room) : room_(room) {}
  std::unique_ptr<File> OpenNameless(std::string_view dir, int* error) override {
    if (room_ < 0) {
      *error = kIoAccessDenied;
      return nullptr;
    }
    std::unique_ptr<File> file = ForwardingEnv::OpenNameless(dir, error);
    if (!file) return nullptr;
    return std::make_unique<Small>(std::move(file), room_);
  }

 private:
  class Small : public File {
   public:
    Small(std::unique_ptr<File> base, int64_t room)
        : base_(std::move(base)), room_(room) {}
    long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
    long ReadAt(int64_t at, char* buf, size_t n) override {
      return base_->ReadAt(at, buf, n);
    }
    bool Write(const char* buf, size_t n) override {
      room_ -= static_cast<int64_t>(n);
      return room_ >= 0 && base_->Write(buf, n);
    }
    bool Close() override { return base_->Close(); }

   private:
    std::unique_ptr<File> base_;
    int64_t room_;
  };
  int64_t room_;
};

// The scan's reading cut into lanes gives the lines one reader gives, in
// order, wherever the cuts fall: inside a CR LF, after a lone CR, in LF
// lines, before or after a Ctrl-Z.
TEST(LinesAheadTest, LanesReadAsOneReader) {
  struct Row {
    const char* what;
    std::string bytes;
    bool lf;
  };
  const std::string many = ManyLines("\r\n");
  const std::string menus = Menus();
  const Row rows[] = {
      {"CR LF lines", many, false},
      {"menus", menus, false},
      {"lone CR lines", ManyLines("\r"), false},
      {"LF lines", ManyLines("\n"), true},
      {"a Ctrl-Z in the second lane",
       many.substr(0, many.size() / 2) + "\x1A" + many.substr(many.size() / 2),
       false},
      {"a Ctrl-Z in the first lane",
       many.substr(0, many.size() / 5) + "\x1A" + many.substr(many.size() / 5),
       false},
  };
  for (const Row& row : rows) {
    // A first line of `shift` bytes moves the cuts a byte apart and
    // across a cycle of the lines' pattern.
    for (int shift : {0, 1, 2, 450, 900, 1350, 1800, 2250, 2700, 3150, 3600}) {
      const std::string bytes =
          std::string(static_cast<size_t>(shift), 'q') + (row.lf ? "\n" : "\r\n") + row.bytes;
      const int64_t third = static_cast<int64_t>(bytes.size()) / 3;
      const std::string dir = ::testing::TempDir();
      const LinesAhead::Split split{dir, third};
      for (size_t chunk : {size_t{1} << 20, size_t{4093}}) {
        const std::string what = std::string(row.what) + ", shift " +
                                 std::to_string(shift) + ", reads of " +
                                 std::to_string(chunk);
        const Lines want = ReadInPlace(bytes, row.lf, Kind::kScanned, chunk);
        int lanes = 0;
        const Lines got = ReadAhead(bytes, row.lf, Kind::kScanned, chunk,
                                    SIZE_MAX, &split, nullptr, &lanes);
        EXPECT_EQ(lanes, 3) << what;
        EXPECT_FALSE(got.failed) << what;
        ExpectScanContract(got, want, what);
      }
    }
  }
}

// A read failure in any lane comes after every line before it; a spill
// that fills its disk, at once or later, leaves the pass to read the rest
// of its lane itself; without spills the reading is not cut.
TEST(LinesAheadTest, LanesMeetFailuresAsOneReader) {
  const std::string bytes = ManyLines("\r\n");
  const std::string dir = ::testing::TempDir();
  const LinesAhead::Split split{dir, static_cast<int64_t>(bytes.size()) / 3};
  const Lines whole = ReadInPlace(bytes, false, Kind::kScanned, 4096);
  const auto lines_in = [&](size_t n) {
    size_t count = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos && at + 2 <= n;
         at = bytes.find("\r\n", at + 2))
      ++count;
    return count;
  };
  for (size_t fail_at : {size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
    const Lines want = ReadInPlace(bytes, false, Kind::kScanned, 4096, fail_at);
    Lines got = ReadAhead(bytes, false, Kind::kScanned, 4096, fail_at, &split);
    ASSERT_TRUE(want.failed);
    ASSERT_TRUE(got.failed) << fail_at;
    // A lane's reads begin where it does: the failing read of 4096 bytes
    // comes after every line that ends before it, none after the byte.
    EXPECT_GE(got.scanned.size(), lines_in(fail_at > 4096 ? fail_at - 4096 : 0));
    EXPECT_LE(got.scanned.size(), lines_in(fail_at));
    Lines prefix = whole;
    prefix.scanned.resize(got.scanned.size());
    ExpectScanContract(got, prefix, "failing at " + std::to_string(fail_at));
    EXPECT_EQ(got.failure.code, want.failure.code);
    EXPECT_EQ(got.failure.place, want.failure.place);
    EXPECT_EQ(got.failure.file, want.failure.file);
  }
  const Lines want = ReadInPlace(bytes, false, Kind::kScanned, 4096);
  struct Spill {
    const char* what;
    int64_t room;
    int lanes;
  };
  for (const Spill& spill : {Spill{"no spill", -1, 1}, Spill{"full at once", 0, 3},
                             Spill{"full later", 70000, 3}}) {
    SpillEnv env(spill.room);
    int lanes = 0;
    const Lines got = ReadAhead(bytes, false, Kind::kScanned, 4096, SIZE_MAX,
                                &split, &env, &lanes);
    EXPECT_EQ(lanes, spill.lanes) << spill.what;
    EXPECT_FALSE(got.failed) << spill.what;
    ExpectScanContract(got, want, spill.what);
  }
  // A dry run's files without a name hold the spills as well.
  testing::ForwardingEnv threads(true);
  DryRunEnv dry(threads);
  int lanes = 0;
  const Lines got = ReadAhead(bytes, false, Kind::kScanned, 4096, SIZE_MAX,
                              &split, &dry, &lanes);
  EXPECT_EQ(lanes, 3);
  EXPECT_FALSE(got.failed);
  ExpectScanContract(got, want, "dry run");
}

TEST(LinesAheadTest, EndsAtAnyMomentOfItsWork) {
  // Ended before a line was taken, with its ring full, and half way.
  const std::string bytes = ManyLines("\r\n");
  for (int taken : {0, 1, 30000}) {
    testing::ForwardingEnv threads(true);
    std::unique_ptr<LinesAhead> ahead =
        LinesAhead::Start(threads, std::make_unique<MemoryFile>(bytes, 4096),
                          "van.log", false, Kind::kCleaned);
    ASSERT_NE(ahead, nullptr);
    ShortText line;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(ahead->Next(line));
  }
}

}  // namespace
}  // namespace orikan
