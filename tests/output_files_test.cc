// The output file set across runs: headers, small-file removal, today's
// log, the backup of the session log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

constexpr const char* kLine1 = "the first line of plain main-menu traffic";
constexpr const char* kLine2 = "and a second one, long enough to keep the file";

class OutputFilesTest : public testing::RunFixture {
 protected:
  // main.log's contribution of one run over kLine1, kLine2: the header, the
  // empty line the main pass starts on, the two lines, the closing line.
  std::string MainPart(const std::string& separator) {
    return "\n" + separator + "\n\n" + kLine1 + "\n" + kLine2 + "\n\n";
  }
};

TEST_F(OutputFilesTest, FirstRunKeepsMainAndDropsEmptyFiles) {
  WriteLog({kLine1, kLine2});
  std::string sep = Separator();
  EXPECT_EQ(sep.size(), 76u);
  ASSERT_TRUE(Convert().completed) << console_.Text();
  EXPECT_EQ(ReadUtf8("main.log"), MainPart(sep));
  EXPECT_FALSE(Exists("mail.log"));    // 82 bytes: header and footer only
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_FALSE(Exists("olt.log"));
  EXPECT_FALSE(Exists("id.lst"));
  EXPECT_FALSE(Exists("van.log"));
  EXPECT_EQ(ReadFile("van.old"), testing::SjisLines({kLine1, kLine2}));
}

TEST_F(OutputFilesTest, SecondRunAppendsAndKeepsFilesThatHeldEnough) {
  WriteFile("main.log", "earlier\r\n");
  WriteFile("mail.log", "eighteen bytes....\r\n");  // 20 bytes before the run
  WriteFile("van.old", "an older backup");
  WriteLog({kLine1, kLine2});
  std::string sep = Separator();
  ASSERT_TRUE(Convert().completed);
  EXPECT_EQ(ReadUtf8("main.log"), "earlier\n" + MainPart(sep));
  EXPECT_EQ(ReadUtf8("mail.log"), "eighteen bytes....\n\n" + sep + "\n\n");
  EXPECT_EQ(ReadFile("van.old"), testing::SjisLines({kLine1, kLine2}));
}

TEST_F(OutputFilesTest, EmptySessionLog) {
  WriteFile("van.log", "");
  ASSERT_TRUE(Convert().completed);
  // main.log got header, the empty first line and footer: 84 bytes, removed.
  EXPECT_FALSE(Exists("main.log"));
  EXPECT_FALSE(Exists("mail.log"));
  EXPECT_TRUE(Exists("van.old"));
}

TEST_F(OutputFilesTest, TodayLogReceivesEveryWrittenLineButNoHeader) {
  WriteLog({kLine1, kLine2});
  RunInputs in;
  in.today_log = Path("today.txt");
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_EQ(ReadUtf8("today.txt"), std::string("\n") + kLine1 + "\n" + kLine2 + "\n");
}

TEST_F(OutputFilesTest, LeftoverOltTemporaryFileIsDeleted) {
  WriteFile("olttmp.$$$", std::string(500, 'x'));
  WriteLog({kLine1, kLine2});
  ASSERT_TRUE(Convert().completed);
  EXPECT_FALSE(Exists("olttmp.$$$"));
  EXPECT_FALSE(Exists("olt.log"));
}

TEST_F(OutputFilesTest, IdListOpenedOnlyWhenAListingIsOn) {
  WriteLog({kLine1, kLine2});
  RunInputs in;
  in.flags = kListMailIds;
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_TRUE(Exists("id.lst"));
  EXPECT_EQ(ReadFile("id.lst"), "");
}

TEST_F(OutputFilesTest, ReadOnlyMainLogStopsWithAccessMessage) {
  WriteLog({kLine1, kLine2});
  WriteFile("main.log", "keep\r\n");
  ASSERT_EQ(chmod(Path("main.log").c_str(), 0444), 0);
  testing::RunResult r = Convert();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.console.find(Path("main.log") +
                           "がアクセスできません.orikanの実行を中断します.\n"
                           "--- Hit any key ---"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(ReadFile("main.log"), "keep\r\n");
  EXPECT_TRUE(Exists("van.log"));  // not renamed
}

TEST_F(OutputFilesTest, SmallFilesAreRemovedOnlyWhenTheRunMadeThem) {
  // The scan finds the forum after the session end, where the main pass
  // never goes. Its file from an earlier run is the user's, however small;
  // a file the run makes and leaves under 100 bytes goes.
  struct Row {
    size_t size;  // of the earlier GAME.LOG; 0: none
    bool read_only;
  } rows[] = {{99, false}, {2, false}, {100, false}, {50, true}};
  for (const Row& r : rows) {
    WriteLog({kLine1, kLine2, "ご利用ありがとうございました", "1", "2", "3", "4",
              "5", "＊＊＊＊　ゲーム　＊＊＊＊  (GAME)"});
    const std::string earlier(r.size - 2, 'g');
    WriteFile("GAME.LOG", earlier + "\r\n");
    WriteFile("OTHER.LOG", "not found by the scan\r\n");
    if (r.read_only) {
      ASSERT_EQ(chmod(Path("GAME.LOG").c_str(), 0444), 0);
    }
    console_.Reset();
    ASSERT_TRUE(Convert().completed) << console_.Text();
    ASSERT_TRUE(Exists("GAME.LOG")) << r.size;
    EXPECT_EQ(ReadFile("GAME.LOG"), earlier + "\r\n");
    EXPECT_TRUE(Exists("OTHER.LOG"));
    // mail.log and olttmp.$$$ were made by the run and stayed small.
    EXPECT_FALSE(Exists("mail.log"));
    EXPECT_FALSE(Exists("olttmp.$$$"));
    ::chmod(Path("GAME.LOG").c_str(), 0644);
    ::unlink(Path("mail.log").c_str());
  }
}

TEST_F(OutputFilesTest, WithTheLongLineCheckTheCopyGoesAndTheLogIsRenamed) {
  const std::string log =
      testing::SjisLines({kLine1, std::string(300, 'x'), kLine2});
  WriteFile("van.log", log);
  struct timespec old_time[2] = {{812930700, 0}, {812930700, 0}};  // 1995
  ASSERT_EQ(utimensat(AT_FDCWD, Path("van.log").c_str(), old_time, 0), 0);
  ASSERT_TRUE(Convert().completed) << console_.Text();
  EXPECT_FALSE(Exists("$orklog$.log"));
  EXPECT_FALSE(Exists("van.log"));
  EXPECT_EQ(ReadFile("van.old"), log);
  // The separator carries the log's own time, though the copy was read.
  const std::string main_log = ReadUtf8("main.log");
  const std::string frame = "---------------------------";
  const std::string at_start = "\n*" + frame + "  ";
  ASSERT_EQ(main_log.rfind(at_start, 0), 0u) << main_log;
  const std::string stamp = main_log.substr(at_start.size(), 16);
  EXPECT_EQ(stamp, "1995.10. 6 07:05");
}

TEST_F(OutputFilesTest, OutputPathGetsASlash) {
  WriteLog({kLine1, kLine2});
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  RunInputs in;
  in.output_path = Path("out");  // no trailing slash
  ASSERT_TRUE(Convert(in).completed);
  EXPECT_TRUE(Exists("out/main.log"));
  EXPECT_FALSE(Exists("out/$$$$$$$$.$$$"));
}

}  // namespace
}  // namespace orikan
