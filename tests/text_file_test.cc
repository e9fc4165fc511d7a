// The session log's line model as read by TextFile.
#include "engine/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

class TextFileTest : public testing::RunFixture {
 protected:
  std::vector<std::string> Lines(const std::string& bytes) {
    WriteFile("in.log", bytes);
    TextFile f;
    EXPECT_TRUE(f.Open(*env_, Path("in.log"), OpenMode::kRead));
    std::vector<std::string> lines;
    ShortText line;
    while (!f.AtEnd()) {
      f.ReadLine(line);
      lines.emplace_back(line.view());
    }
    return lines;
  }
};

TEST_F(TextFileTest, LineModel) {
  using V = std::vector<std::string>;
  struct Row {
    const char* name;
    std::string bytes;
    V lines;
  } rows[] = {
      {"CR LF ends a line", "A\r\nB", V{"A", "B"}},
      {"CR alone ends a line", "A\rB\r", V{"A", "B"}},
      {"lone LF is data", "A\nB", V{"A\nB"}},
      {"LF after CR LF starts the next line", "A\r\n\nB\r\n", V{"A", "\nB"}},
      {"empty lines", "\r\n\r\n", V{"", ""}},
      {"Ctrl-Z ends the input mid-line", "AB\x1A" "CD\r\nE", V{"AB"}},
      {"Ctrl-Z at a line start", "A\r\n\x1A" "B", V{"A"}},
      {"last line without a line end", "A\r\nlast", V{"A", "last"}},
      {"empty input", "", V{}},
      {"NUL bytes are data", std::string("a\0b\r\n", 5), V{std::string("a\0b", 3)}},
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.bytes), r.lines) << r.name;
}

TEST_F(TextFileTest, LongLineCutAt255AndRestSkipped) {
  std::string long_line(300, 'x');
  long_line[254] = 'y';
  long_line[255] = 'z';
  auto lines = Lines(long_line + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'y');
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFileTest, LinesAcrossBufferBoundaries) {
  // Lines straddling the 64 KiB read buffer, with CR LF split across it.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 200000; ++i) {
    std::string line(i % 251, static_cast<char>('a' + i % 26));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(bytes), expected);
}

TEST_F(TextFileTest, WritesLinesWithCrLf) {
  {
    TextFile f;
    ASSERT_TRUE(f.Open(*env_, Path("out.log"), OpenMode::kCreate));
    f.WriteLine("a");
    f.WriteLine("");
    f.Close();
  }
  EXPECT_EQ(ReadFile("out.log"), "a\r\n\r\n");
  {
    TextFile f;
    ASSERT_TRUE(f.Open(*env_, Path("out.log"), OpenMode::kAppend));
    f.WriteLine("b");
  }  // the destructor flushes
  EXPECT_EQ(ReadFile("out.log"), "a\r\n\r\nb\r\n");
}

TEST_F(TextFileTest, AppendToMissingFails) {
  TextFile f;
  EXPECT_FALSE(f.Open(*env_, Path("missing.log"), OpenMode::kAppend));
  EXPECT_FALSE(f.is_open());
}

}  // namespace
}  // namespace orikan
