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
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/memory_file.h"

namespace orikan {
namespace {

using testing::MemoryFile;

struct Lines {
  std::vector<std::string> lines;  // each line as its kind reads it, shown
  bool failed = false;
  IoFailure failure{};
};

using Kind = LinesAhead::Kind;

std::string Scanned(int first, bool long_line, bool line_end, bool candidate,
                    bool prompt, std::string_view last) {
  return std::to_string(first) + (long_line ? " long " : " ") +
         (line_end ? "" : "cut ") + (candidate ? "candidate " : "") +
         (prompt ? "prompt " : "") + std::string(last);
}

// The scan's tests for these lines: a line that begins with "c" is a
// candidate, one that begins with "p" a prompt.
class LetterTests : public ScanLineTests {
 public:
  bool Candidate(std::string_view line, bool) const override {
    return !line.empty() && line[0] == 'c';
  }
  bool Prompt(std::string_view line) const override {
    return !line.empty() && line[0] == 'p';
  }
};
const LetterTests kLetterTests;

std::string Length(int64_t length, bool line_end) {
  return std::to_string(length) + (line_end ? " end" : "");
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
  int window = 0;  // the scan sees the bytes of the 11 lines after a candidate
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
          const bool candidate = kLetterTests.Candidate(line.view(), false);
          const bool seen = candidate || window > 0;
          window = candidate ? 11 : window > 0 ? window - 1 : 0;
          got.lines.push_back(Scanned(first, long_line, line_end, candidate,
                                      kLetterTests.Prompt(line.view()),
                                      seen ? line.view() : ""));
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
  return got;
}

Lines ReadAhead(const std::string& bytes, bool lf, Kind kind, size_t chunk,
                size_t fail_at = SIZE_MAX) {
  Lines got;
  testing::ForwardingEnv threads(true);
  std::unique_ptr<LinesAhead> started =
      LinesAhead::Start(threads, std::make_unique<MemoryFile>(bytes, chunk, fail_at),
                        "van.log", lf, kind, {}, &kLetterTests);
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
          got.lines.push_back(Scanned(read.first, read.long_line,
                                      read.line_end, read.candidate,
                                      read.prompt, line.view()));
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
      EXPECT_EQ(got.failure.code, want.failure.code);
      EXPECT_EQ(got.failure.place, want.failure.place);
      EXPECT_EQ(got.failure.file, want.failure.file);
    }
  }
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
