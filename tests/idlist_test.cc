// The ID listings after the main pass: the OLT user record and article
// header shapes as tables, each listing over a small backup file, the stop
// on a missing backup, and id.lst from all three listings over two runs.
#include <gtest/gtest.h>

#include <string>

#include "engine/control/control_idlist.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::RunResult;
using testing::Sjis;
using testing::Utf8;

struct Row {
  std::string line;  // Shift-JIS
  bool expected;
};

// One OLT user record: ID, " [01:001:", the 12-byte name field, "]【", the
// kind, "】" (38 bytes with a 4-byte kind).
std::string Record(const char* id, const char* name,
                   const char* kind = "漢字") {
  return Sjis(std::string(id) + " [01:001:" + name + "]【" + kind + "】");
}

TEST(IdLinesTest, OltUserRecordLine) {
  const std::string one = Record("PCS12345", "山田　太郎　");
  const std::string kana = Record("PCS12345", "ﾔﾏﾀﾞ ﾀﾛｳ    ", "カナ");
  ASSERT_EQ(one.size(), 38u);
  ASSERT_EQ(kana.size(), 38u);
  std::string broken_colon = one;
  broken_colon[12] = ';';
  std::string broken_space = one;
  broken_space[8] = '_';
  std::string broken_bracket = one;
  broken_bracket[29] = ')';
  const Row rows[] = {
      {one, true},
      {kana, true},
      {one + "  " + kana, true},
      // The second record of a 78-byte line is not checked.
      {one + "  " + std::string(38, 'x'), true},
      {one + " ", false},
      {one.substr(0, 37), false},
      {one + "  " + kana + " ", false},
      {one + " " + kana, false},
      {Record("PCS12345", "山田　太郎　", "ABCD"), false},
      {Record("PCS12345", "山田　太郎　", "ｶﾅｶﾅ"), false},
      {Sjis("PCS12345 [01:001:山田　太郎　]［漢字］"), false},
      {broken_colon, false},
      {broken_space, false},
      {broken_bracket, false},
      {"", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(IsOltUserRecordLine(r.line), r.expected) << Utf8(r.line);
}

TEST(IdLinesTest, ArticleHeaderLine) {
  const std::string header = "(PCS12345)  95/10/06  07:05  (123)";
  ASSERT_EQ(header.size(), 34u);
  const Row rows[] = {
      {header, true},
      {Sjis("★タイトル ") + header, true},
      {"(NEC00001)  99/12/31  23:59  (  5)", true},
      // Near misses, one place at a time.
      {Sjis("★タイトル") + header, false},
      {Sjis("★タイトル  ") + header, false},
      {header + " ", false},
      {header.substr(0, 33), false},
      {"[PCS12345]  95/10/06  07:05  (123)", false},
      {"(PCS12345)x 95/10/06  07:05  (123)", false},
      {"(PCS12345)  95-10/06  07:05  (123)", false},
      {"(PCS12345)  95/10-06  07:05  (123)", false},
      {"(PCS12345)  95/10/06x 07:05  (123)", false},
      {"(PCS12345)  95/10/06  07.05  (123)", false},
      {"(PCS12345)  95/10/06  07:05 x(123)", false},
      {"(PCS12345)  95/10/06  07:05  [123)", false},
      {"(PCS12345)  95/10/06  07:05  (123]", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsArticleHeaderLine(StripArticleTitlePrefix(r.line)), r.expected)
        << Utf8(r.line);
  }
}

TEST(IdLinesTest, ArticleAuthorName) {
  struct NameRow {
    const char* line;  // UTF-8
    const char* name;
  };
  const NameRow rows[] = {
      {"　　山田　太郎", "太郎"},        // after the last full-width space
      {"名前: Yamada Taro", "Taro"},     // no full-width space: half-width
      {"　Yamada Taro", "Yamada Taro"},  // full-width spaces come first
      {"YamadaTaro", "?"},
      {"山田\t太郎", "?"},  // a tab is no space
      {"", "?"},
      {"山田太郎　", ""},
      {"  Taro  ", ""},
      {"ﾔﾏﾀﾞ　 ﾀﾛｳ ", "ﾀﾛｳ"},
  };
  for (const NameRow& r : rows) {
    EXPECT_EQ(Utf8(ArticleAuthorName(ShortText(Sjis(r.line)))), r.name)
        << r.line;
  }
}

// ----- the listings over a backup file -----

class IdListingTest : public testing::RunFixture {
 protected:
  // Run one listing over `backup` (UTF-8 lines) and return id.lst.
  std::string List(bool article,
                   std::initializer_list<std::string_view> backup) {
    WriteLog(backup, "van.old");
    orikan::Run run(*env_, console_, RunInputs{});
    EXPECT_TRUE(
        run.OpenTextFile(run.id_list_file, Path("id.lst"), OpenMode::kCreate));
    if (article) {
      run.CollectArticleIds(Path("van.old"));
    } else {
      run.CollectOltIds(Path("van.old"));
    }
    run.id_list_file.Close();
    return ReadUtf8("id.lst");
  }
};

TEST_F(IdListingTest, OltRecords) {
  const std::string two = Utf8(Record("PCS12345", "山田　太郎　") + "  " +
                               Record("NEC00001", "ｽｽﾞｷ        ", "カナ"));
  const std::string blank = Utf8(Record("PCS99999", "            "));
  const std::string last = Utf8(Record("LAST0001", "最後の人　　"));
  EXPECT_EQ(List(false, {"チャンネル１のご利用者(3)", two, blank, "", last}),
            "PCS12345  山田  太郎\nNEC00001  ｽｽﾞｷ\nPCS99999  \n");
  EXPECT_NE(console_.Text().find("･ ID listing from olt           ..end"),
            std::string::npos)
      << console_.Text();
}

TEST_F(IdListingTest, ArticleHeaders) {
  EXPECT_EQ(
      List(true,
           {
               "(PCS12345)  95/10/06  07:05  (123)", "　　山田　太郎",
               "★タイトル (NEC00001)  95/10/07  12:00  (  5)", "名前 Suzuki",
               "(PCS00002)  95/10/08  01:00  (  1)", "NoSpaceName",
               // The name line is not a header itself, even when it
               // has the shape of one.
               "(PCS00003)  95/10/08  02:00  (  2)",
               "(PCS00004)  95/10/08  03:00  (  3)", "本文",
               "(PCS00005)  95/10/08  04:00  (  4)",  // the last line
           }),
      "PCS12345  太郎\nNEC00001  Suzuki\nPCS00002  ?\nPCS00003  3)\n");
  EXPECT_NE(console_.Text().find("･ ID listing from article       ..end"),
            std::string::npos)
      << console_.Text();
}

// A header whose name line is the last line of the input is listed: only
// the last line itself is never examined.
TEST_F(IdListingTest, NameOnTheLastLine) {
  EXPECT_EQ(List(true, {"(PCS12345)  95/10/06  07:05  (123)", "名前 Taro"}),
            "PCS12345  Taro\n");
}

// Records are written whole, not cut at 255 bytes.
TEST_F(IdListingTest, LongRecordIsNotCut) {
  const std::string name(250, 'n');  // the record is 260 bytes
  std::string out =
      List(true, {"(PCS12345)  95/10/06  07:05  (123)", "a " + name, ""});
  EXPECT_EQ(out, "PCS12345  " + name + "\n");
}

TEST_F(IdListingTest, MissingBackupStopsTheRun) {
  orikan::Run run(*env_, console_, RunInputs{});
  EXPECT_THROW(run.CollectArticleIds(Path("gone.old")), RunStop);
  std::string text = console_.Text();
  EXPECT_NE(text.find("･ ID listing from article\n" + Path("gone.old") +
                      " が見つかりません. orikanの実行を中断します.\n"
                      "--- Hit any key ---"),
            std::string::npos)
      << text;
}

// ----- whole runs -----

class IdListRunTest : public testing::RunFixture {};

// id.lst collects the mail listing's lines during the main pass, then the
// article listing's, then the OLT listing's, and grows run after run.
TEST_F(IdListRunTest, AllThreeListingsInOrderOverTwoRuns) {
  RunInputs all;
  all.flags = kListArticleIds | kListMailIds | kListOltIds;
  const std::string olt_line = Utf8(Record("PCS22222", "鈴木　花子　") + "  " +
                                    Record("PCS33333", "ｻﾄｳ ｼﾞﾛｳ    ", "カナ"));
  WriteLog({
      "(PCS11111)  95/10/06  07:05  (123)",
      "　　山田　一郎",
      olt_line,
      "＊＊＊　電子メール　＊＊＊  (MAIL)",
      "",
      "番号またはコマンド=1",
      "",
      "受信者：PCS44444  田中　四郎",
      "LOG OUT   DATE 95/10/06      TIME 07:30:00",
  });
  RunResult first = Convert(all);
  ASSERT_TRUE(first.completed) << first.console;
  const std::string after_first =
      "PCS44444  田中  四郎\n"
      "PCS11111  一郎\n"
      "PCS22222  鈴木  花子\n"
      "PCS33333  ｻﾄｳ ｼﾞﾛｳ\n";
  EXPECT_EQ(ReadUtf8("id.lst"), after_first);

  WriteLog({
      "★タイトル (NEC55555)  95/10/07  21:00  (  7)", "Name Yamada",
      "＊＊＊　電子メール　＊＊＊  (MAIL)", "", "番号またはコマンド=1", "",
      "発信者：NEC66666  木村", "LOG OUT   DATE 95/10/07      TIME 21:30:00",
      Utf8(Record("NEC77777", "最後の行　　")),  // the last line: not listed
  });
  RunResult second = Convert(all);
  ASSERT_TRUE(second.completed) << second.console;
  EXPECT_EQ(ReadUtf8("id.lst"), after_first +
                                    "NEC66666  木村\n"
                                    "NEC55555  Yamada\n");
}

// ----- the listings made ahead during the main pass -----

class IdListAheadTest : public testing::RunFixture {
 protected:
  // A log with `records` article headers and as many two-record OLT lines,
  // some names holding a lone LF (data when CR ends the line), and a mail
  // header; CR LF line ends, or LF only.
  std::string RecordLog(int records, bool lf_only) const {
    const std::string end = lf_only ? "\n" : "\r\n";
    std::string log;
    for (int i = 0; i < records; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "PCS%05d", i);
      log += Sjis("(" + std::string(id) + ")  95/10/06  07:05  (123)") + end;
      log += Sjis(i % 7 == 0 && !lf_only ? "名前 Ta\nro" : "　　山田　一郎") + end;
      log += Record(id, "鈴木　花子　") + "  " +
             Record("NEC00001", "ｻﾄｳ ｼﾞﾛｳ    ", "カナ") + end;
    }
    log += Sjis("LOG OUT   DATE 95/10/06      TIME 07:30:00") + end;
    return log;
  }
  struct Outcome {
    std::string id_list;
    std::string console;
    bool completed;
  };
  // One run on `log` in a clean directory, made ahead (the POSIX Env) or
  // not (an Env that allows one thread only).
  Outcome RunOn(const std::string& log, uint16_t flags, bool ahead) {
    ClearDirectory();
    WriteFile("van.log", log);
    console_.Reset();
    testing::FaultEnv one_thread(DefaultEnv());
    if (!ahead) env_ = &one_thread;
    RunInputs inputs;
    inputs.flags = flags;
    RunResult r = Convert(inputs);
    env_ = DefaultEnv();
    return {ReadFile("id.lst"), r.console, r.completed};
  }
};

// Every listing the flags can ask for, on a log whose records fill more
// than one piece of the copy into id.lst, CR LF and LF only: id.lst and the
// console are the same made ahead or read after the main pass.
TEST_F(IdListAheadTest, SameAsTheListingsReadAfterTheMainPass) {
  const uint16_t kFlagRows[] = {
      kListArticleIds, kListOltIds, kListArticleIds | kListOltIds,
      kListArticleIds | kListMailIds | kListOltIds,
      kListOltIds | kSequentialMode};
  for (bool lf_only : {false, true}) {
    const std::string log = RecordLog(5000, lf_only);
    for (uint16_t flags : kFlagRows) {
      SCOPED_TRACE("flags " + std::to_string(flags) +
                   (lf_only ? ", LF only" : ""));
      const Outcome after = RunOn(log, flags, false);
      const Outcome ahead = RunOn(log, flags, true);
      ASSERT_TRUE(after.completed) << after.console;
      ASSERT_TRUE(ahead.completed) << ahead.console;
      EXPECT_GT(ahead.id_list.size(), 64u * 1024);
      EXPECT_EQ(ahead.id_list, after.id_list);
      EXPECT_EQ(ahead.console, after.console);
      for (const auto& [name, bytes] : SnapshotDirectory())
        EXPECT_EQ(name.find('$'), std::string::npos) << name << " left";
    }
  }
}

// The main pass ends at the first logout (no sequential mode), the ID
// listings cover the whole log: the records after the logout are listed
// (their lines read for the records after the pass), the same made ahead
// or not.
TEST_F(IdListAheadTest, RecordsAfterTheFirstLogoutAreListed) {
  const std::string log = RecordLog(200, false) + RecordLog(300, false);
  for (uint16_t flags : {uint16_t{kListArticleIds}, uint16_t{kListOltIds},
                         uint16_t{kListArticleIds | kListOltIds}}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const Outcome after = RunOn(log, flags, false);
    const Outcome ahead = RunOn(log, flags, true);
    ASSERT_TRUE(after.completed) << after.console;
    ASSERT_TRUE(ahead.completed) << ahead.console;
    // One record per article header, two per OLT line, 500 of each.
    const size_t expected = (flags & kListArticleIds ? 500u : 0u) +
                            (flags & kListOltIds ? 1000u : 0u);
    size_t records = 0;
    for (size_t at = after.id_list.find("\r\n"); at != std::string::npos;
         at = after.id_list.find("\r\n", at + 2))
      ++records;
    EXPECT_EQ(records, expected);
    EXPECT_EQ(ahead.id_list, after.id_list);
    EXPECT_EQ(ahead.console, after.console);
  }
}

// A stop in the main pass ends the thread and leaves nothing of it; a
// user's files of any other name, however they look, are neither read nor
// removed.
TEST_F(IdListAheadTest, StopsLeaveNothingAndOtherNamesAreLeftAlone) {
  const uint16_t all = kListArticleIds | kListOltIds;
  const std::string log = RecordLog(3000, false);
  ClearDirectory();
  WriteFile("van.log", log);
  console_.PressOnPoll(5000, kKeyEsc);
  RunInputs inputs;
  inputs.flags = all;
  RunResult stopped = Convert(inputs);
  ASSERT_TRUE(stopped.stopped) << stopped.console;
  EXPECT_FALSE(Exists("id.lst")) << stopped.console;
  for (const auto& [name, bytes] : SnapshotDirectory())
    EXPECT_EQ(name.find('$'), std::string::npos) << name << " left";
  EXPECT_EQ(ReadFile("van.log"), log);

  const Outcome clean = RunOn(log, all, true);
  ClearDirectory();
  WriteFile("van.log", log);
  const char* const kOthers[] = {"$idart$.$$$", "$idolt$.$$$", "$idlist$.$$$",
                                 "$oltedt$.$$$", "$oltday$.$$$"};
  for (const char* name : kOthers) WriteFile(name, "a user's file\r\n");
  console_.Reset();
  RunResult rerun = Convert(inputs);
  ASSERT_TRUE(rerun.completed) << rerun.console;
  EXPECT_EQ(ReadFile("id.lst"), clean.id_list);
  for (const char* name : kOthers) EXPECT_EQ(ReadFile(name), "a user's file\r\n");
}

}  // namespace
}  // namespace orikan
