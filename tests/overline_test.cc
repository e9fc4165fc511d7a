// The long-line check: over-long lines broken into 80-byte lines without
// splitting a double-byte character as the main pass reads them, every
// other byte read unchanged; the check's console steps, its free-space
// test and the messages of its failures; no copy is ever written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "engine/core/stdlib.h"
#include "engine/io/main_lines.h"
#include "tests/testlib/memory_file.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

constexpr std::string_view kCopy = "$orklog$.log";

class LongLineTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fake_ = std::make_unique<testing::FaultEnv>(env_);
  }

  // Run the check on the bytes of `log`; returns the stop, if any.
  std::unique_ptr<RunStop> Check(const std::string& log, uint16_t flags = 0) {
    WriteFile("van.log", log);
    return CheckFile(flags);
  }
  // `scan_read_all`: the SIG scan read the log to its end, with
  // `scan_line_count` as its count (otherwise the check reads the lines'
  // lengths itself).
  std::unique_ptr<RunStop> CheckFile(uint16_t flags = 0,
                                     bool scan_read_all = false,
                                     int64_t scan_line_count = 4,
                                     bool last_line_end = true) {
    run_ = std::make_unique<orikan::Run>(*fake_, console_, RunInputs{});
    run_->v.session_log_path = Path("van.log");
    run_->v.output_directory = dir_;
    run_->v.scan_line_count = scan_line_count;
    run_->v.scan_read_all = scan_read_all;
    run_->v.scan_last_line_end = last_line_end;
    run_->v.ignore_edition_no = flags & kIgnoreEditionNo;
    try {
      run_->CheckLongLines();
    } catch (const RunStop& stop) {
      return std::make_unique<RunStop>(stop);
    }
    return nullptr;
  }
  // The lines the main pass reads from `log` with its long lines broken,
  // read through a small buffer so that lines cross its fills; and the
  // same read through a large one.
  static std::vector<std::string> MainPassLines(const std::string& log,
                                                size_t chunk = 7) {
    TextFile in;
    in.Adopt(std::make_unique<testing::MemoryFile>(log, chunk), "van.log",
             OpenMode::kRead);
    MainLines reader(true, nullptr);
    std::vector<std::string> lines;
    ShortText line;
    while (!reader.AtEnd(in)) {
      reader.Read(in, line);
      lines.emplace_back(line.view());
    }
    return lines;
  }
  static std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> lines = MainPassLines(log);
    EXPECT_EQ(MainPassLines(log, 1 << 20), lines);
    return lines;
  }
  static std::vector<size_t> Lengths(const std::vector<std::string>& lines) {
    std::vector<size_t> out;
    for (const std::string& l : lines) out.push_back(l.size());
    return out;
  }

  std::unique_ptr<testing::FaultEnv> fake_;
  std::unique_ptr<orikan::Run> run_;
};

TEST_F(LongLineTest, SingleByteLinesAreCutInto80s) {
  struct Case {
    size_t length;
    std::vector<size_t> lines;
  };
  const Case cases[] = {
      {255, {255}},
      {256, {80, 80, 80, 16}},
      {300, {80, 80, 80, 60}},
      {505, {80, 80, 80, 80, 80, 80, 25}},
      // The last piece with its remainder fits in 255 bytes: written whole.
      {255 + 240, {80, 80, 80, 255}},
      {510, {80, 80, 80, 80, 80, 80, 30}},
  };
  for (const Case& c : cases) {
    const std::string line(c.length, 'a');
    std::vector<size_t> expected = {3};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(3);
    EXPECT_EQ(Lengths(Lines("top\r\n" + line + "\r\nend\r\n")), expected)
        << c.length;
  }
}

TEST_F(LongLineTest, DoubleByteCharacterAtByte80GoesToTheNextLine) {
  // 79 ASCII bytes, then あ (0x82 0xA0) whose first byte is byte 80.
  std::string line = std::string(79, 'a');
  for (int i = 0; i < 100; ++i) line += Sjis("あ");
  std::vector<std::string> lines = Lines(line + "\r\n");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(79, 'a'));
  EXPECT_EQ(lines[1].substr(0, 2), Sjis("あ"));
}

TEST_F(LongLineTest, LeadRangeSecondByteCountsAsSecondByte) {
  // ぁ is 0x82 0x9F: its second byte is in the lead range too. 39 of them
  // fill bytes 1-78; byte 79 is 'a'; byte 80 starts ぁ and is cut before.
  std::string line;
  for (int i = 0; i < 39; ++i) line += Sjis("ぁ");
  line += "a";
  for (int i = 0; i < 100; ++i) line += Sjis("ぁ");
  std::vector<std::string> lines = Lines(line + "\r\n");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[1].substr(0, 2), Sjis("ぁ"));
}

TEST_F(LongLineTest, DoubleByteCharacterAtByte255IsRejoined) {
  // The first 255-byte piece ends with the first byte of あ.
  const std::string line = std::string(254, 'a') + Sjis("あ") + std::string(10, 'b');
  const std::vector<std::string> expected = {
      std::string(80, 'a'), std::string(80, 'a'), std::string(80, 'a'),
      std::string(14, 'a') + Sjis("あ") + std::string(10, 'b')};
  EXPECT_EQ(Lines(line + "\r\n"), expected);
}

TEST_F(LongLineTest, LastLineWithoutLineEnd) {
  const std::vector<std::string> expected = {
      "short", std::string(80, 'x'), std::string(80, 'x'),
      std::string(80, 'x'), std::string(60, 'x')};
  EXPECT_EQ(Lines("short\r\n" + std::string(300, 'x')), expected);
}

TEST_F(LongLineTest, LineModelBytesAreKept) {
  // A lone LF is a byte of its line; a lone CR is a line end; empty lines
  // stay; nothing after Ctrl-Z is read. Around a long line as elsewhere.
  const std::string long_line(300, 'x');
  const std::vector<std::string> expected = {
      "a\nb", "", "c", "", std::string(80, 'x'), std::string(80, 'x'),
      std::string(80, 'x'), std::string(60, 'x'), "d"};
  EXPECT_EQ(Lines("a\nb\r\rc\r\n\r\n" + long_line + "\r\nd\x1A" "after\r\n"),
            expected);
}

// Random over-long lines of mixed text: each line of the log comes out as
// consecutive lines of the copy that join to exactly its bytes; a line of up
// to 255 bytes stays one line; no line of the copy splits a character.
TEST_F(LongLineTest, NoByteAddedOrLost) {
  std::mt19937 random(20240521);
  const std::vector<std::string> pieces = {
      "a", " ", "7", "\xB1",  // half-width katakana ｱ
      Sjis("あ"), Sjis("ぁ"), Sjis("ー"), Sjis("表"), Sjis("ソ"), Sjis("＊")};
  std::vector<std::string> originals;
  std::string log;
  for (int n = 0; n < 60; ++n) {
    std::uniform_int_distribution<int> length(0, n % 3 == 0 ? 200 : 1200);
    const size_t target = static_cast<size_t>(length(random));
    std::string line;
    while (line.size() < target) {
      line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    originals.push_back(line);
    log += line + "\r\n";
  }
  const std::vector<std::string> copy = Lines(log);
  size_t at = 0;
  for (const std::string& original : originals) {
    std::string joined;
    size_t first = at;
    while (joined.size() < original.size() && at < copy.size()) {
      joined += copy[at++];
    }
    if (original.empty()) {
      ASSERT_LT(at, copy.size());
      EXPECT_EQ(copy[at++], "");
      continue;
    }
    ASSERT_EQ(joined, original) << "log line of " << original.size() << " bytes";
    if (original.size() <= 255) {
      EXPECT_EQ(at - first, 1u);
    }
    for (size_t i = first; i < at; ++i) {
      const std::string& l = copy[i];
      EXPECT_LE(l.size(), 255u);
      if (i + 1 < at) {
        EXPECT_GE(l.size(), 79u);
        EXPECT_LE(l.size(), 80u);
      }
      // Walk the characters: the line must not end inside one.
      size_t j = 0;
      while (j < l.size()) j += IsLeadByte(static_cast<uint8_t>(l[j])) ? 2 : 1;
      EXPECT_EQ(j, l.size()) << "line " << i << " splits a character";
    }
  }
  EXPECT_EQ(at, copy.size());
}

TEST_F(LongLineTest, AfterTheCheckTheMainPassReadsTheLogAndNoCopyIsLeft) {
  ASSERT_EQ(Check("a\r\n" + std::string(300, 'x') + "\r\nb\r\n"), nullptr);
  EXPECT_EQ(run_->v.session_log_path.view(), Path("van.log"));
  EXPECT_TRUE(run_->v.current_line.empty());
  EXPECT_FALSE(run_->work_in.is_open());
  EXPECT_FALSE(run_->work_out.is_open());
  EXPECT_TRUE(Exists("van.log"));
  EXPECT_FALSE(Exists(kCopy));
}

// A log with an over-long line dates its separator lines with its own time,
// whenever it is converted, as any other log does.
TEST_F(LongLineTest, SeparatorLineCarriesTheLogsOwnTime) {
  WriteFile("van.log", "a line\r\n" + std::string(300, 'x') + "\r\nb\r\n");
  struct timespec times[2] = {{812930700, 0}, {812930700, 0}};  // 1995
  ASSERT_EQ(::utimensat(AT_FDCWD, Path("van.log").c_str(), times, 0), 0);
  const std::string separator = Separator();
  ASSERT_NE(separator.find("1995.10."), std::string::npos) << separator;
  ASSERT_TRUE(Convert().completed) << console_.Text();
  EXPECT_EQ(ReadUtf8("main.log").substr(0, 2 + separator.size()),
            "\n" + separator + "\n");
}

TEST_F(LongLineTest, ProgressLine) {
  // Three line ends: the line number ends at 4 (it starts at 1).
  ASSERT_EQ(Check("a\r\n" + std::string(300, 'x') + "\r\nb\r\n"), nullptr);
  std::vector<std::string> lines = console_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "･ Exist lines with 255 over charactors !");
  EXPECT_EQ(lines[1], "  long line check" + std::string(7 + 4, ' ') + "4 /    4 lines");
}

// When the SIG scan read every line, its count gives the check's line
// number: the line ends plus one, so one less when the last line has no
// line end. No pass over the log is made for it.
TEST_F(LongLineTest, ProgressLineFromTheScansCount) {
  struct Case {
    std::string log;
    int64_t scan_line_count;
    bool last_line_end;
    std::string shown;
  };
  const std::string x(300, 'x');
  const Case cases[] = {
      {"a\r\n" + x + "\r\nb\r\n", 4, true, "4 /    4"},
      {"a\r\n" + x + "\r\nb", 4, false, "3 /    4"},
      {x, 2, false, "1 /    2"},
      {x + "\r\n", 2, true, "2 /    2"},
  };
  for (const Case& c : cases) {
    WriteFile("van.log", c.log);
    console_.Reset();
    ASSERT_EQ(CheckFile(0, true, c.scan_line_count, c.last_line_end), nullptr);
    std::vector<std::string> lines = console_.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  long line check" + std::string(7 + 4, ' ') + c.shown +
                            " lines");
    // The check's own pass gives the same count.
    console_.Reset();
    ASSERT_EQ(CheckFile(0, false, c.scan_line_count), nullptr);
    EXPECT_EQ(console_.Lines()[1], lines[1]);
  }
}

TEST_F(LongLineTest, ProgressLineWithoutRunningNumber) {
  ASSERT_EQ(Check("a\r\n" + std::string(300, 'x') + "\r\nb\r\n", kIgnoreEditionNo),
            nullptr);
  EXPECT_EQ(console_.Lines()[1],
            "  long line check" + std::string(7 + 4, ' ') + "0 /    4 lines");
}

TEST_F(LongLineTest, LeftoverCopyIsRemoved) {
  WriteFile(kCopy, "left from an earlier run");
  ASSERT_EQ(Check("a\r\n" + std::string(300, 'x') + "\r\n"), nullptr);
  EXPECT_FALSE(Exists(kCopy));
}

TEST_F(LongLineTest, FreeSpaceMustBeMoreThanTwiceTheLogSize) {
  const std::string log = "a\r\n" + std::string(300, 'x') + "\r\n";  // 305 bytes
  fake_->ReportFreeSpace(2 * 305);
  std::unique_ptr<RunStop> stop = Check(log);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->kind, RunStop::kStopped);
  EXPECT_FALSE(Exists(kCopy));
  // (The console's lines come without their trailing spaces.)
  EXPECT_NE(console_.Text().find("\nディスクの空き容量が不足しています.\n"
                                 "orikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << console_.Text();

  fake_->ReportFreeSpace(-1);  // the query failed
  ASSERT_NE(Check(log), nullptr);

  fake_->ReportFreeSpace(2 * 305 + 1);
  EXPECT_EQ(Check(log), nullptr);
  EXPECT_FALSE(Exists(kCopy));

  // Sizes near the 64-bit limit compare without overflow.
  fake_->ReportFreeSpace(INT64_MAX);
  EXPECT_EQ(Check(log), nullptr);
}

TEST_F(LongLineTest, CopyThatCannotBeCreated) {
  // A directory of the copy's name: not a file to delete, nor to create.
  ASSERT_EQ(::mkdir(Path(kCopy).c_str(), 0755), 0);
  std::unique_ptr<RunStop> stop = Check("a\r\n" + std::string(300, 'x') + "\r\n");
  ASSERT_NE(stop, nullptr);
  EXPECT_NE(console_.Text().find("\n一時ファイルが作成できません。\n"
                                 "orikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << console_.Text();
}

TEST_F(LongLineTest, LogThatCannotBeOpened) {
  run_ = std::make_unique<orikan::Run>(*fake_, console_, RunInputs{});
  run_->v.session_log_path = Path("gone.log");
  run_->v.output_directory = dir_;
  bool stopped = false;
  try {
    run_->CheckLongLines();
  } catch (const RunStop&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(Exists(kCopy));
  EXPECT_NE(console_.Text().find("\n" + Path("gone.log") +
                                 " がオープンできません。\n"
                                 "orikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << console_.Text();
}

TEST_F(LongLineTest, EscDuringTheCheckLeavesNoCopy) {
  std::string log;
  for (int i = 0; i < 20; ++i) log += std::string(300, 'x') + "\r\n";
  console_.PressOnPoll(10, kKeyEsc);
  std::unique_ptr<RunStop> stop = Check(log);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->kind, RunStop::kUserAbort);
  EXPECT_FALSE(Exists(kCopy));
  EXPECT_TRUE(Exists("van.log"));
  EXPECT_NE(console_.Text().find("\norikanの実行を中断します.\n--- Hit any key ---"),
            std::string::npos)
      << console_.Text();
}

// ----- the main pass's lines read ahead on a thread, or at their turn -----

class LongLineAheadTest : public testing::RunFixture {
 protected:
  using Files = std::map<std::string, std::string>;
  // The log with a fixed time stamp, so that runs minutes apart write the
  // same separator lines.
  void PutLog(const std::string& log) {
    WriteFile("van.log", log);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("van.log").c_str(), times, 0), 0);
  }
  struct Outcome {
    bool completed;
    std::string console;
    long polls;
    Files files;
  };
  // One run on `log`, made ahead (the POSIX Env) or not (an Env that
  // allows one thread only), with Esc on poll `esc_at` (0: none).
  Outcome RunOn(const std::string& log, bool ahead, long esc_at,
                uint16_t flags = kListArticleIds) {
    ClearDirectory();
    PutLog(log);
    console_.Reset();
    if (esc_at > 0) console_.PressOnPoll(esc_at, kKeyEsc);
    testing::FaultEnv one_thread(DefaultEnv());
    if (!ahead) env_ = &one_thread;
    RunInputs inputs;
    inputs.flags = flags;
    testing::RunResult r = Convert(inputs);
    env_ = DefaultEnv();
    return {r.completed, r.console, console_.polls(), SnapshotDirectory()};
  }
};

// Lines of every length around the piece size (empty, 254 to 256, 509 to
// 511, long ones with double-byte characters), CR alone, a lone LF, and a
// last line without a line end; CR LF and LF only. Read ahead or not, a
// run leaves the same files and console, and so does an Esc on every poll
// of the run: the check and the main pass take the same steps either way.
TEST_F(LongLineAheadTest, SameStepsFilesAndStopsWithThreadsOrWithout) {
  auto make = [](bool lf_only) {
    const std::string end = lf_only ? "\n" : "\r\n";
    std::string log;
    for (int n : {0, 1, 254, 255, 256, 0, 509, 510, 511, 80, 900}) {
      log += std::string(static_cast<size_t>(n), 'a' + n % 26) + end;
    }
    std::string wide;
    while (wide.size() < 600) wide += Sjis("漢字かなｶﾅ");
    log += wide + end;
    if (!lf_only) log += std::string(300, 'c') + "\r" + std::string(10, 'd') + "\n\r\n";
    log += "x" + std::string(400, 'z');  // no line end
    return log;
  };
  for (bool lf_only : {false, true}) {
    SCOPED_TRACE(lf_only ? "LF only" : "CR LF");
    const std::string log = make(lf_only);
    const Outcome in_check = RunOn(log, false, 0);
    const Outcome ahead = RunOn(log, true, 0);
    ASSERT_TRUE(in_check.completed) << in_check.console;
    ASSERT_NE(in_check.console.find("long line check"), std::string::npos);
    EXPECT_EQ(ahead.console, in_check.console);
    EXPECT_EQ(ahead.polls, in_check.polls);
    EXPECT_EQ(ahead.files, in_check.files);
    for (long at = 1; at <= in_check.polls; ++at) {
      SCOPED_TRACE("Esc on poll " + std::to_string(at));
      const Outcome a = RunOn(log, false, at);
      const Outcome b = RunOn(log, true, at);
      EXPECT_EQ(b.completed, a.completed);
      EXPECT_EQ(b.console, a.console);
      ASSERT_EQ(b.files, a.files);
    }
  }
}

// The POSIX Env, except that every write to the first file without a name
// fails (as on a failing disk): the ID listings' records made from the main
// pass's lines are lost, and the listings read the log at their turn.
class FirstCopyFailsEnv : public testing::ForwardingEnv {
 public:
  std::unique_ptr<File> OpenNameless(std::string_view dir,
                                     int* error) override {
    std::unique_ptr<File> file = ForwardingEnv::OpenNameless(dir, error);
    if (!file || failed_.exchange(true)) return file;
    return std::make_unique<UnwritableFile>(std::move(file));
  }
  bool failed() const { return failed_; }

 private:
  class UnwritableFile : public File {
   public:
    explicit UnwritableFile(std::unique_ptr<File> base)
        : base_(std::move(base)) {}
    long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
    bool Write(const char*, size_t) override { return false; }
    bool Close() override { return base_->Close(); }

   private:
    std::unique_ptr<File> base_;
  };
  std::atomic<bool> failed_{false};
};

TEST_F(LongLineAheadTest, RecordsLostOnTheWayAreReadAtTheListingsTurn) {
  std::string log;
  for (int i = 0; i < 50; ++i) log += std::string(100 + 10 * i, 'q') + "\r\n";
  const Outcome in_check = RunOn(log, false, 0);
  ClearDirectory();
  PutLog(log);
  console_.Reset();
  FirstCopyFailsEnv failing;
  env_ = &failing;
  RunInputs inputs;
  inputs.flags = kListArticleIds;
  testing::RunResult r = Convert(inputs);
  env_ = DefaultEnv();
  EXPECT_TRUE(failing.failed());
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(r.console, in_check.console);
  EXPECT_EQ(SnapshotDirectory(), in_check.files);
}

// A file a user left under the copy's name is the check's to remove: a
// run whose check does not come (stopped during the scan) leaves it as it
// was.
TEST_F(LongLineAheadTest, LeftoverUnderTheCopysNameSurvivesWhenNoCheckRuns) {
  std::string log;
  for (int i = 0; i < 2000; ++i) log += std::string(300, 'q') + "\r\n";
  for (long esc_at : {1, 2, 5}) {
    SCOPED_TRACE("Esc on poll " + std::to_string(esc_at));
    ClearDirectory();
    PutLog(log);
    WriteFile(std::string(kCopy), "leftover\r\n");
    console_.Reset();
    console_.PressOnPoll(esc_at, kKeyEsc);
    testing::RunResult r = Convert();
    ASSERT_FALSE(r.completed);
    ASSERT_EQ(r.console.find("long line check"), std::string::npos) << r.console;
    EXPECT_EQ(ReadFile(std::string(kCopy)), "leftover\r\n");
  }
}

// Without a long line nothing is made under the copy's name.
TEST_F(LongLineAheadTest, NoCopyLeftWithoutLongLines) {
  const Outcome o = RunOn("short\r\nlines\r\n", true, 0);
  ASSERT_TRUE(o.completed) << o.console;
  EXPECT_EQ(o.files.count(std::string(kCopy)), 0u);
  EXPECT_EQ(o.console.find("long line check"), std::string::npos);
}

}  // namespace
}  // namespace orikan
