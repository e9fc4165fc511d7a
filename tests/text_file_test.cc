// The session log's line model as read by TextFile.
#include "engine/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/testlib/fault_env.h"
#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

class TextFileTest : public testing::RunFixture {
 protected:
  std::vector<std::string> Lines(const std::string& bytes,
                                 bool lf_line_ends = false) {
    WriteFile("in.log", bytes);
    TextFile f;
    EXPECT_TRUE(f.Open(*env_, Path("in.log"), OpenMode::kRead));
    f.set_lf_line_ends(lf_line_ends);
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

TEST_F(TextFileTest, LfLineEnds) {
  using V = std::vector<std::string>;
  struct Row {
    const char* name;
    std::string bytes;
    V lines;
  } rows[] = {
      {"LF ends a line", "A\nB\n", V{"A", "B"}},
      {"empty lines", "\n\nC", V{"", "", "C"}},
      {"Ctrl-Z still ends the input", "A\nB\x1A" "C\n", V{"A", "B"}},
      {"a 300-byte line is cut", std::string(300, 'x') + "\nB",
       V{std::string(255, 'x'), "B"}},
      {"a pair before the LF", "\x82\xa0\n\x95\x5c", V{"\x82\xa0", "\x95\x5c"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.bytes, true), r.lines) << r.name;

  // Open goes back to CR line ends.
  WriteFile("in.log", "A\nB");
  TextFile f;
  ASSERT_TRUE(f.Open(*env_, Path("in.log"), OpenMode::kRead));
  f.set_lf_line_ends(true);
  ASSERT_TRUE(f.Open(*env_, Path("in.log"), OpenMode::kRead));
  ShortText line;
  f.ReadLine(line);
  EXPECT_EQ(line.view(), "A\nB");
}

TEST_F(TextFileTest, HasLfLineEnds) {
  struct Row {
    const char* name;
    std::string bytes;
    bool lf;
  } rows[] = {
      {"LF only", "A\nB\n", true},
      {"one LF, no line end at the end", "A\nB", true},
      {"CR LF", "A\r\nB\r\n", false},
      {"one CR among LFs", "A\nB\rC\n", false},
      {"CR only", "A\rB\r", false},
      {"no line end at all", "AB", false},
      {"empty", "", false},
      {"a CR after Ctrl-Z is never read", "A\nB\x1A\r\n", true},
      {"an LF after Ctrl-Z is never read", "AB\x1A\n", false},
      {"CR far past the first buffer", std::string(200000, 'a') + "\n" +
                                           std::string(100000, 'b') + "\r",
       false},
      {"LF far past the first buffer", std::string(150000, 'a') + "\n", true},
  };
  for (const Row& r : rows) {
    WriteFile("in.log", r.bytes);
    EXPECT_EQ(HasLfLineEnds(*env_, Path("in.log")), r.lf) << r.name;
  }
  EXPECT_FALSE(HasLfLineEnds(*env_, Path("missing.log")));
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

// A failure names the file and the system's reason: errno of the failing
// call, or for a refusal that no system call made, the errno its number
// means.
TEST_F(TextFileTest, FailuresNameTheFileAndTheReason) {
  WriteFile("read-only.log", "x");
  ASSERT_EQ(::chmod(Path("read-only.log").c_str(), 0444), 0);
  const bool have_dev_full = ::access("/dev/full", W_OK) == 0;
  testing::FaultEnv faulty(env_);
  faulty.FailWriteCall(1);
  struct Row {
    const char* what;
    Env* env;
    std::string name;
    OpenMode mode;
    int code;
    int place;
    int os_error;
  };
  const Row rows[] = {
      {"read-only file, written after its open failed", env_,
       Path("read-only.log"), OpenMode::kCreate, kIoFileNotOpen,
       kPlaceNotOpen, EACCES},
      {"missing folder, written after its open failed", env_,
       Path("no/such/dir/out.log"), OpenMode::kCreate, kIoFileNotOpen,
       kPlaceNotOpen, ENOENT},
      {"a full device", env_, "/dev/full", OpenMode::kAppend, kIoWriteError,
       kPlaceWrite, ENOSPC},
      {"a write refused without errno", &faulty, Path("out.log"),
       OpenMode::kCreate, kIoWriteError, kPlaceWrite, EIO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.name == "/dev/full" && !have_dev_full) continue;
    TextFile f;
    f.Open(*row.env, row.name, row.mode);
    try {
      f.WriteLine("line");
      f.Close();
      ADD_FAILURE() << "no failure";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.code, row.code);
      EXPECT_EQ(failure.place, row.place);
      EXPECT_EQ(failure.file, row.name);
      EXPECT_EQ(failure.os_error, row.os_error);
    }
  }
}

TEST(IoFailureReportTest, ClassicForm) {
  EXPECT_EQ(IoFailureReport({kIoFileNotOpen, kPlaceNotOpen, "x", EACCES}),
            "Runtime error 103 at 0060:0000.");
  EXPECT_EQ(IoFailureReport({kIoWriteError, kPlaceClose, "", 0}),
            "Runtime error 101 at 0030:0000.");
}

}  // namespace
}  // namespace orikan
