// LinesAhead: the main pass's lines read ahead on a thread give exactly what
// the line reader gives, and a read failure where the reader meets it.
#include "engine/lines_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/edition_reader.h"
#include "engine/text_file.h"

namespace orikan {
namespace {

// A file held in memory, read in pieces of at most `chunk` bytes; a read
// that would reach byte `fail_at` fails.
class MemoryFile : public File {
 public:
  MemoryFile(std::string bytes, size_t chunk, size_t fail_at = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at) {}
  long Read(char* buf, size_t n) override {
    n = std::min({n, chunk_, bytes_.size() - pos_});
    if (n > 0 && pos_ + n > fail_at_) return -1;
    std::copy_n(bytes_.data() + pos_, n, buf);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t fail_at_;
  size_t pos_ = 0;
};

struct Lines {
  std::vector<std::string> lines;
  bool failed = false;
  IoFailure failure{};
};

// As the main pass's line reader reads a file.
Lines ReadInPlace(const std::string& bytes, bool lf, size_t chunk,
                  size_t fail_at = SIZE_MAX) {
  Lines got;
  TextFile in;
  in.Adopt(std::make_unique<MemoryFile>(bytes, chunk, fail_at), "van.log",
           OpenMode::kRead);
  in.set_lf_line_ends(lf);
  ShortText line;
  try {
    while (!in.AtEnd()) {
      in.ReadLine(line);
      CleanLine(line);
      RemoveRejectNotice(line);
      got.lines.emplace_back(line.view());
    }
  } catch (const IoFailure& f) {
    got.failed = true;
    got.failure = f;
  }
  return got;
}

Lines ReadAhead(const std::string& bytes, bool lf, size_t chunk,
                size_t fail_at = SIZE_MAX) {
  Lines got;
  LinesAhead ahead(std::make_unique<MemoryFile>(bytes, chunk, fail_at),
                   "van.log", lf);
  ShortText line;
  try {
    while (ahead.Next(line)) got.lines.emplace_back(line.view());
    EXPECT_FALSE(ahead.Next(line));  // the end stays the end
  } catch (const IoFailure& f) {
    got.failed = true;
    got.failure = f;
  }
  return got;
}

// Many lines of every length from 0 to 300, with debris and the reject
// notice here and there: far more than the ring of pieces holds.
std::string ManyLines(const char* end) {
  std::string s;
  for (int i = 0; i < 60000; ++i) {
    std::string line(static_cast<size_t>(i * 7 % 301), static_cast<char>('a' + i % 26));
    if (i % 97 == 0) line += "x\bY\a\x11";
    if (i % 89 == 0) line = "PLEASE TRY AGAIN(REJECTED)" + line;
    s += line + end;
  }
  return s;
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
      {"a Ctrl-Z ends it", "a\r\nb\x1A" "c\r\nd\r\n", false},
      {"lines of 255, 256 and 600 bytes",
       std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r\n" +
           std::string(600, 'z') + "\r\nend\r\n",
       false},
      {"debris and the reject notice",
       "ab\bc\a\x11\r\nPLEASE TRY AGAIN(REJECTED)ok\r\n\x82\xa0\b\b\r\n", false},
      {"many CR LF lines", ManyLines("\r\n"), false},
      {"many LF lines", ManyLines("\n"), true},
  };
  for (const Row& row : rows) {
    for (size_t chunk : {size_t{1} << 20, size_t{4093}, size_t{1}}) {
      if (chunk == 1 && row.bytes.size() > 10000) continue;
      const Lines want = ReadInPlace(row.bytes, row.lf, chunk);
      const Lines got = ReadAhead(row.bytes, row.lf, chunk);
      ASSERT_FALSE(want.failed);
      EXPECT_FALSE(got.failed) << row.what;
      EXPECT_EQ(got.lines, want.lines) << row.what << ", reads of " << chunk;
    }
  }
}

TEST(LinesAheadTest, ReadFailureComesAfterTheLinesReadBeforeIt) {
  const std::string bytes = ManyLines("\r\n");
  for (size_t fail_at : {size_t{0}, size_t{100}, size_t{70000}, bytes.size() / 2,
                         bytes.size() - 1}) {
    const Lines want = ReadInPlace(bytes, false, 4096, fail_at);
    const Lines got = ReadAhead(bytes, false, 4096, fail_at);
    ASSERT_TRUE(want.failed) << fail_at;
    ASSERT_TRUE(got.failed) << fail_at;
    EXPECT_EQ(got.lines, want.lines) << fail_at;
    EXPECT_EQ(got.failure.code, want.failure.code);
    EXPECT_EQ(got.failure.place, want.failure.place);
    EXPECT_EQ(got.failure.file, want.failure.file);
  }
}

TEST(LinesAheadTest, EndsAtAnyMomentOfItsWork) {
  // Ended before a line was taken, with its ring full, and half way.
  const std::string bytes = ManyLines("\r\n");
  for (int taken : {0, 1, 30000}) {
    LinesAhead ahead(std::make_unique<MemoryFile>(bytes, 4096), "van.log",
                     false);
    ShortText line;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(ahead.Next(line));
  }
}

}  // namespace
}  // namespace orikan
