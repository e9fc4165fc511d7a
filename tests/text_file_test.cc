// The session log's line model as read by TextFile.
#include "engine/io/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/testlib/fault_env.h"
#include "tests/testlib/memory_file.h"
#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

// Runs on the RunFixture directory, so these tests read and write real files through the POSIX
// Env.
class TextFileTest : public testing::RunFixture {
 protected:
  // Reads a whole file with ReadLine and returns its lines. The line-end mode is set after Open
  // because Open goes back to CR line ends.
  std::vector<std::string> Lines(const std::string& bytes,
                                 bool lf_line_ends = false) {
    WriteFile("in.log", bytes);
    TextFile f;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void.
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

// In the default mode a CR ends a line and takes one following LF with it; a further LF is data.
// So "A\r\n\nB\r\n" gives "A" and "\nB". A line end at the very end of the input does not start
// another, empty line.
TEST_F(TextFileTest, LineModel) {
  using V = std::vector<std::string>;
  struct Row {
    const char* name;
    // Literals are split after \x1A because a hex escape would take a following B, C or D as
    // another digit. The row with a NUL gives its length, as the plain constructor would stop at
    // the NUL.
    std::string bytes;
    V lines;
  } rows[] = {
      {"CR LF ends a line", "A\r\nB", V{"A", "B"}},
      {"CR alone ends a line", "A\rB\r", V{"A", "B"}},
      {"lone LF is data", "A\nB", V{"A\nB"}},
      {"LF after CR LF starts the next line", "A\r\n\nB\r\n", V{"A", "\nB"}},
      {"empty lines", "\r\n\r\n", V{"", ""}},
      {"Ctrl-Z ends the input mid-line",
       "AB\x1A"
       "CD\r\nE",
       V{"AB"}},
      {"Ctrl-Z at a line start",
       "A\r\n\x1A"
       "B",
       V{"A"}},
      {"last line without a line end", "A\r\nlast", V{"A", "last"}},
      {"empty input", "", V{}},
      {"NUL bytes are data", std::string("a\0b\r\n", 5),
       V{std::string("a\0b", 3)}},
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.bytes), r.lines) << r.name;
}

// With LF line ends, the 255-byte limit and Ctrl-Z work as in the CR mode. The rest of the
// 300-byte line is skipped up to its LF, so the next line is "B" and not the 45 bytes cut off.
TEST_F(TextFileTest, LfLineEnds) {
  using V = std::vector<std::string>;
  struct Row {
    const char* name;
    std::string bytes;
    V lines;
  } rows[] = {
      {"LF ends a line", "A\nB\n", V{"A", "B"}},
      {"empty lines", "\n\nC", V{"", "", "C"}},
      {"Ctrl-Z still ends the input",
       "A\nB\x1A"
       "C\n",
       V{"A", "B"}},
      {"a 300-byte line is cut", std::string(300, 'x') + "\nB",
       V{std::string(255, 'x'), "B"}},
      {"a pair before the LF", "\x82\xa0\n\x95\x5c", V{"\x82\xa0", "\x95\x5c"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.bytes, true), r.lines) << r.name;

  // Open goes back to CR line ends.
  WriteFile("in.log", "A\nB");
  TextFile f;
  ASSERT_TRUE(f.Open(*env_, Path("in.log"), OpenMode::kRead));
  // The second Open on the same object must undo this setting; if it stayed, the line read would
  // be "A" instead of "A\nB".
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
      {"CR far past the first buffer",
       std::string(200000, 'a') + "\n" + std::string(100000, 'b') + "\r",
       false},
      {"LF far past the first buffer", std::string(150000, 'a') + "\n", true},
  };
  for (const Row& r : rows) {
    WriteFile("in.log", r.bytes);
    EXPECT_EQ(HasLfLineEnds(*env_, Path("in.log")), r.lf) << r.name;
  }
  // A log that cannot be opened is no log without CR: the run must not
  // read it as CR LF.
  EXPECT_THROW(HasLfLineEnds(*env_, Path("missing.log")), IoFailure);
}

TEST_F(TextFileTest, LongLineCutAt255AndRestSkipped) {
  std::string long_line(300, 'x');
  // Index 254 is the last byte kept and 255 the first one cut, so the two letters show a limit
  // that is off by one in either direction.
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
    // Lengths run from 0 to 250, below the 255-byte limit, so no line is cut; their changing
    // length moves the line ends to different places against the buffer's edge.
    std::string line(i % 251, static_cast<char>('a' + i % 26));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(bytes), expected);
}

// The line model read plainly, byte by byte: what every reader of a line
// must find, however the line ends are searched for.
struct ModelLine {
  // Only this text is cut; `length` counts the whole line, and `line_end` is false only for a last
  // line that the input ends without finishing.
  std::string first;  // the first 255 bytes
  int64_t length;
  bool line_end;
};
// Builds the expected lines with plain searches. In "A\r\n\nB" the CR is at 1, the LF at 2 is
// passed over, and the next line starts at 3 as "\nB".
std::vector<ModelLine> ModelLines(const std::string& bytes, bool lf) {
  // Without a Ctrl-Z, find returns npos and substr keeps the whole input.
  const std::string in = bytes.substr(0, bytes.find('\x1A'));
  const char end = lf ? '\n' : '\r';
  std::vector<ModelLine> lines;
  size_t i = 0;
  while (i < in.size()) {
    const size_t e = std::min(in.find(end, i), in.size());
    lines.push_back({in.substr(i, std::min<size_t>(e - i, 255)),
                     static_cast<int64_t>(e - i), e < in.size()});
    i = e + 1;
    if (!lf && i < in.size() && in[i] == '\n') ++i;
  }
  return lines;
}

// Random lines of every length around the 64-byte blocks the line ends are
// searched in and the 255-byte limit, with CR, LF, CR LF, double-byte text
// and a Ctrl-Z, read through buffers cut anywhere, each line by one of the
// three readers at random: each finds what the plain reading finds, and a
// line taken whole is marked plain exactly when it holds no byte below
// 0x20 and no "(" (a backspace, a bell, a lone LF or CR as data).
TEST(TextFileLinesTest, EveryReaderFindsTheLinesOfThePlainReading) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    while (bytes.size() < 150000) {
      const int pick = static_cast<int>(random() % 10);
      const size_t n = pick < 3   ? random() % 4 + 62
                       : pick < 5 ? random() % 6 + 252
                       : pick < 6 ? random() % 700
                                  : random() % 90;
      for (size_t k = 0; k < n; ++k) {
        const unsigned r = random() % 40;
        bytes += r == 0   ? '\n'
                 : r == 1 ? '\x82'
                 : r == 2 && pick == 7 ? '\x08'
                 : r == 3 && pick == 8 ? '('
                 : r == 4 && pick == 9 ? '\x07'
                          : static_cast<char>('a' + r % 26);
      }
      const unsigned e = random() % 8;
      bytes += e == 0 ? "\r" : e == 1 ? "\n" : "\r\n";
    }
    if (round % 4 == 0) bytes[bytes.size() - 5000 - random() % 1000] = '\x1A';
    if (round % 3 == 0) bytes += "last line without its end";
    const bool lf = round % 2 == 1;
    const std::vector<ModelLine> want = ModelLines(bytes, lf);
    const size_t chunk = round % 5 == 0 ? 1u << 20 : 1000 + random() % 70000;

    TextFile in;
    in.Adopt(std::make_unique<testing::MemoryFile>(bytes, chunk), "in.log",
             OpenMode::kRead);
    in.set_lf_line_ends(lf);
    ShortText line;
    size_t n = 0;
    for (; !in.AtEnd(); ++n) {
      ASSERT_LT(n, want.size()) << "round " << round;
      const ModelLine& w = want[n];
      std::string_view taken;
      switch (random() % 3) {
        case 0:
          in.ReadLine(line);
          ASSERT_EQ(line.view(), w.first) << "round " << round << " line " << n;
          break;
        case 1: {
          bool line_end = false;
          ASSERT_EQ(in.SkipLine(&line_end), w.length)
              << "round " << round << " line " << n;
          ASSERT_EQ(line_end, w.line_end) << "round " << round << " line " << n;
          break;
        }
        default:
          bool plain = false;
          if (in.TakeShortLine(&taken, &plain)) {
            ASSERT_LE(w.length, 255) << "round " << round << " line " << n;
            ASSERT_EQ(taken, w.first) << "round " << round << " line " << n;
            const bool want_plain = std::none_of(
                w.first.begin(), w.first.end(), [](char c) {
                  return static_cast<unsigned char>(c) < 0x20 || c == '(';
                });
            ASSERT_EQ(plain, want_plain) << "round " << round << " line " << n;
          } else {
            in.ReadLine(line);
            ASSERT_EQ(line.view(), w.first)
                << "round " << round << " line " << n;
          }
      }
    }
    EXPECT_EQ(n, want.size()) << "round " << round;
  }
}

// A file that keeps each write as it came.
class WritesFile : public File {
 public:
  // The vector belongs to the test, so the writes can still be looked at after the TextFile that
  // owns this file is closed.
  explicit WritesFile(std::vector<std::string>* writes) : writes_(writes) {}
  long Read(char*, size_t) override { return -1; }
  bool Write(const char* buf, size_t n) override {
    writes_->emplace_back(buf, n);
    return true;
  }
  bool Close() override { return true; }

 private:
  std::vector<std::string>* writes_;
};

// A ShortText line is written with the same bytes, in the same writes, as
// the same line given as a view: also where a line meets the buffer's end.
TEST(TextFileLinesTest, ShortTextLinesWrittenAsTheirViews) {
  // Declared before the TextFiles and so destroyed after them, which keeps the vectors alive for
  // as long as the files point to them.
  std::vector<std::string> by_text, by_view;
  TextFile a, b;
  a.Adopt(std::make_unique<WritesFile>(&by_text), "a", OpenMode::kCreate);
  b.Adopt(std::make_unique<WritesFile>(&by_view), "b", OpenMode::kCreate);
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    ShortText line;
    // Lengths from 0 to 255 cover the empty line and the longest line used in these tests.
    line.Assign(std::string(random() % 256, static_cast<char>('a' + i % 26)));
    a.WriteLine(line);
    b.WriteLine(line.view());
  }
  a.Close();
  b.Close();
  // Makes sure the buffer was emptied several times; with a single write at the end, no line would
  // have met its edge.
  ASSERT_GT(by_view.size(), 5u);
  // Compares the writes one by one, so a different place of cutting fails even if the joined bytes
  // are equal.
  EXPECT_EQ(by_text, by_view);
}

// A file of `size` bytes before the writes, which keeps each write.
class SizedWritesFile : public WritesFile {
 public:
  SizedWritesFile(std::vector<std::string>* writes, int64_t size)
      : WritesFile(writes), size_(size) {}
  int64_t Size() override { return size_; }

 private:
  int64_t size_;
};

// Every write but the last ends on one of the file's 64 KiB boundaries,
// counted from the size the file had (appending) or from its start; lines
// as views and as ShortTexts, writes larger than the buffer, and a file
// held with its buffer between two visits (Hold, Resume) all keep the
// bytes in order and the boundaries where they were.
TEST(TextFileLinesTest, WritesEndOnTheFilesBlockBoundaries) {
  constexpr int64_t kBlock = 64 * 1024;
  struct Row {
    OpenMode mode;
    int64_t size;  // the file's size before the writes
  } rows[] = {{OpenMode::kCreate, 0},        {OpenMode::kAppend, 0},
              {OpenMode::kAppend, 1000},     {OpenMode::kAppend, kBlock},
              {OpenMode::kAppend, 200001},   {OpenMode::kCreateTemp, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE("size " + std::to_string(row.size));
    std::vector<std::string> writes;
    std::string want;
    TextFile f;
    f.Adopt(std::make_unique<SizedWritesFile>(&writes, row.size), "f",
            row.mode);
    std::mt19937 random(static_cast<unsigned>(row.size) + 3);
    TextFile::Held held;
    for (int i = 0; i < 6000; ++i) {
      const std::string text(random() % 256, static_cast<char>('a' + i % 26));
      if (i % 1000 == 999) {
        const std::string big(kBlock + 5000 + random() % 70000, 'B');
        f.Write(big);
        want += big;
      } else if (i % 2 == 0) {
        ShortText line;
        line.Assign(text);
        f.WriteLine(line);
        want += text + "\r\n";
      } else {
        f.WriteLine(std::string_view(text));
        want += text + "\r\n";
      }
      if (i == 3000) {
        f.Hold(held);
        EXPECT_FALSE(f.is_open());
        f.Resume(held, "f", OpenMode::kAppend, nullptr);
      }
    }
    f.Close();
    ASSERT_GT(writes.size(), 10u);
    std::string got;
    int64_t at = row.size;
    for (size_t k = 0; k < writes.size(); ++k) {
      got += writes[k];
      at += static_cast<int64_t>(writes[k].size());
      EXPECT_LE(writes[k].size(), static_cast<size_t>(kBlock));
      if (k + 1 < writes.size()) {
        EXPECT_EQ(at % kBlock, 0) << "write " << k;
      }
    }
    EXPECT_EQ(got, want);
  }
}

// The inner scopes matter: each TextFile is gone before the file is read back, so no bytes are
// left in its buffer. The second part appends without calling Close and must keep the two lines
// already there.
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

// Appending does not create the file, and a failed Open must leave the object closed.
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
  // Not every system has this device, which refuses writes with ENOSPC; its row is skipped where
  // it is absent.
  const bool have_dev_full = ::access("/dev/full", W_OK) == 0;
  testing::FaultEnv faulty(env_);
  // With keep_failing at its default, the first write and all later ones through this Env fail. No
  // system call is made for them, so EIO must come from the failure code.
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
       Path("read-only.log"), OpenMode::kCreate, kIoFileNotOpen, kPlaceNotOpen,
       EACCES},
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
    // The result is not checked: in the first two rows this open fails, and the write after it
    // must report the errno of the open.
    f.Open(*row.env, row.name, row.mode);
    try {
      f.WriteLine("line");
      // Inside the try as well, because a short line may stay in the buffer until Close, and the
      // failure then comes from there.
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

// The report shows the code and a position chosen by the place: 0060 for a file that is not open,
// 0030 for a close. The file name and errno do not appear in it.
TEST(IoFailureReportTest, ClassicForm) {
  EXPECT_EQ(IoFailureReport({kIoFileNotOpen, kPlaceNotOpen, "x", EACCES}),
            "Runtime error 103 at 0060:0000.");
  EXPECT_EQ(IoFailureReport({kIoWriteError, kPlaceClose, "", 0}),
            "Runtime error 101 at 0030:0000.");
}

}  // namespace
}  // namespace orikan
