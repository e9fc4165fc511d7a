// A session log saved as UTF-8 (iconv -f CP932 -t UTF-8, with CR LF or LF
// line ends, with or without a byte order mark) converts to the very files
// the Shift-JIS log it was made from gives: each pair of runs is compared
// file by file, with threads and without.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/testlib/forwarding_env.h"
#include "tests/testlib/run_fixture.h"

namespace orikan::testing {
namespace {

const char* const kSample = ORIKAN_TEST_DATA "/../../examples/van.log";
// The console line of a run on a log saved as UTF-8.
const char* const kNotice =
    "･ UTF-8 で保存されたログです: Shift-JIS に戻して読みます.";

// A session with mail, an OLT talk and plaza, a forum article, a line of
// more than 255 bytes (the long-line check and its copy) and enough
// main-menu lines that the log's reads end inside characters. Each "%"
// line is `extra` (Shift-JIS bytes), in the mail, the talk, the plaza and
// the article.
std::string SampleLog(const std::string& extra) {
  static const char* const kLines[] = {
      "PC-VAN  ＮＥＣ パソコン通信サービス",
      "@long",
      "@fill",
      "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
      "",
      "　１．電子メール　２．ＯＬＴ＋　３．ＳＩＧ",
      "",
      "番号またはコマンド=1",
      "",
      "＊＊＊　電子メール　＊＊＊  (MAIL)",
      "",
      "　１．到着メールを読む",
      "",
      "番号またはコマンド=1",
      "",
      "#00000001         95/10/05    21:10:42",
      "発信者：PCS12345  山田　太郎",
      "受信者：NEC12345  鈴木　一郎",
      "件名　：例会のお知らせ",
      "",
      "　来週の例会は１４日です。",
      "%",
      "",
      "番号またはコマンド=M",
      "",
      "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
      "",
      "　１．電子メール　２．ＯＬＴ＋　３．ＳＩＧ",
      "",
      "番号またはコマンド=2",
      "",
      "ＯＬＴ＋（＊）  (OLT)",
      "",
      "　１．トーク",
      "　２．ＯＬＴ＋広場",
      "",
      "番号またはコマンド=1",
      "",
      "どうぞ、ご利用を始めて下さい。",
      "[01:PCS12345:やまだ] こんばんは。",
      "NEC12345 [01:001:すずき      ]【漢字】",
      "[01:NEC12345:すずき] こんばんは。例会の件です。",
      "%",
      "/E",
      "ＯＬＴ＋（＊）  (OLT)",
      "",
      "　１．トーク",
      "　２．ＯＬＴ＋広場",
      "",
      "番号またはコマンド=2",
      "",
      "＊＊＊＊　ＯＬＴ＋広場　＊＊＊＊",
      "　前夜祭は１３日です。",
      "%",
      "ＯＬＴ＋（＊）  (OLT)",
      "",
      "番号またはコマンド=E",
      "",
      "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)",
      "",
      "　１．電子メール　２．ＯＬＴ＋　３．ＳＩＧ",
      "",
      "番号またはコマンド=J TUSHIN",
      "パソコン通信フォーラム  (TUSHIN)",
      "",
      "　１．掲示板",
      "　Ｅ．終了",
      "",
      "番号またはコマンド=1",
      "",
      "(NEC00777)  95/10/06  06:45  (  2)",
      "　佐藤　花子",
      "Ｒｅ：例会のお知らせ",
      "　参加します。",
      "%",
      "",
      "番号またはコマンド=E",
      "ご利用ありがとうございました",
      "LOG OUT   DATE 95/10/06      TIME 07:05:12",
  };
  std::string log;
  for (std::string_view line : kLines) {
    if (line == "%") {
      log += extra + "\r\n";
    } else if (line == "@long") {
      std::string text;
      for (int i = 0; i < 30; ++i) text += "長い行の表示ソ";
      log += SjisLines({text});
    } else if (line == "@fill") {
      for (int i = 0; i < 2000; ++i)
        log += SjisLines({"お知らせ" + std::to_string(i) + "　ｶﾅ・表示～"});
    } else {
      log += SjisLines({line});
    }
  }
  return log;
}

// Characters that are easy to get wrong: 0x5C and 0x7E as second bytes,
// half-width kana, the full-width marks whose Unicode forms vary between
// converters, ASCII backslash and tilde.
const std::string kTricky = Sjis("表示ソ能 ～－∥￢¢£ ｱｲｳ \\~ 〓");

std::string Replaced(std::string s, std::string_view from,
                     std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos;
       p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

class Utf8LogTest : public RunFixture {
 protected:
  // What `iconv -f CP932 -t UTF-8` makes of `sjis`.
  std::string Iconv(const std::string& sjis) {
    const std::string in = Path("iconv.in");
    WriteFile("iconv.in", sjis);
    std::string out;
    FILE* p = popen(("iconv -f CP932 -t UTF-8 '" + in + "'").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << "iconv failed";
    return out;
  }

  // Convert `log`, saved as van.log in folder `sub` of the test directory
  // with a fixed time stamp, into that folder with every listing, today's
  // log and UTF-8 copies; every file there afterwards, by name (u8/ for
  // the copies).
  std::map<std::string, std::string> ConvertIn(const std::string& sub,
                                               const std::string& log, Env& env,
                                               std::string* console) {
    const std::string folder = dir_ + sub + "/";
    std::filesystem::create_directories(folder + "u8");
    const std::string path = folder + "van.log";
    WriteFile(sub + "/van.log", log);
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    RunInputs in;
    in.log_file = path;
    in.output_path = folder;
    in.today_log = folder + "today.log";
    in.utf8_dir = folder + "u8";
    in.flags = kListArticleIds | kListMailIds | kListOltIds;
    TestConsole screen;
    orikan::Run run(env, screen, in);
    bool completed = false;
    try {
      run.RunConversion();
      completed = true;
    } catch (const RunStop&) {
    }
    *console = screen.Text();
    EXPECT_TRUE(completed) << sub << "\n" << *console;
    std::map<std::string, std::string> files;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().string().substr(folder.size());
      files[name] = ReadFile(sub + "/" + name);
    }
    return files;
  }
};

TEST_F(Utf8LogTest, ConvertsToTheFilesOfTheShiftJisLog) {
  std::ifstream sample_in(kSample, std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(sample_in)),
                           std::istreambuf_iterator<char>());
  ASSERT_FALSE(sample.empty());
  const std::string own = SampleLog(kTricky);
  struct Case {
    const char* name;
    std::string sjis;  // the log as captured
    bool lf = false;   // saved with LF line ends
    bool bom = false;  // saved with a byte order mark
    // A change to the UTF-8 text after the conversion (from, to).
    std::string from, to;
    // The Shift-JIS log whose run the UTF-8 one must equal, when it is not
    // `sjis` itself.
    std::string expected;
  } cases[] = {
      {"the sample, CR LF", sample, false, false, "", "", ""},
      {"the sample, LF", sample, true, false, "", "", ""},
      {"the sample with a byte order mark", sample, false, true, "", "", ""},
      {"mail, talk, plaza, forum, long line, CR LF", own, false, false, "", "",
       ""},
      {"the same, LF", own, true, false, "", "", ""},
      {"the same, a byte order mark and LF", own, true, true, "", "", ""},
      {"characters CP932 lacks become 〓", SampleLog(Sjis("〓〓〓 stand in")),
       false, false, "〓〓〓", "\u00E9\U0001F600\uFFFD", ""},
      {"ill-formed bytes past the first 64 KiB become 〓",
       SampleLog(Sjis("〓〓〓 stand in")), false, false, "〓〓〓",
       "\xFF\xC0\xE3\x81", ""},
      // ED40 (an NEC-selected IBM extension) and FA5C (the IBM extension)
      // are both 纊, which CP932 encodes as FA5C; FA4A (IBM) and 8754 (NEC
      // row 13) are both Ⅰ, encoded as 8754; 8790 (NEC row 13) is ≒,
      // encoded as its standard code 81E0; EEF9 (NEC-selected) is ￢, 81CA.
      {"duplicate codes come back as CP932 encodes them",
       SampleLog("\xED\x40\xFA\x4A\x87\x90\xEE\xF9"), false, false, "", "",
       SampleLog("\xFA\x5C\x87\x54\x81\xE0\x81\xCA")},
  };
  for (const Case& c : cases) {
    for (bool threads : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (threads ? "" : ", without threads"));
      ClearDirectory();
      std::string utf8 = Iconv(c.sjis);
      if (!c.from.empty()) utf8 = Replaced(utf8, c.from, c.to);
      if (c.lf) utf8 = Replaced(utf8, "\r\n", "\n");
      if (c.bom) utf8 = "\xEF\xBB\xBF" + utf8;
      ASSERT_NE(utf8.find("\xE3\x81"), std::string::npos) << "no UTF-8";
      // What is changed lies past the part that tells UTF-8 apart.
      if (!c.from.empty()) {
        EXPECT_GT(utf8.find(c.to), 64u * 1024);
      }

      ForwardingEnv env(threads);
      std::string sjis_console, utf8_console;
      const auto expected = ConvertIn(
          "sjis", c.expected.empty() ? c.sjis : c.expected, env, &sjis_console);
      const auto got = ConvertIn("utf8", utf8, env, &utf8_console);

      // The log was renamed as it is, its bytes untouched.
      EXPECT_TRUE(got.count("van.old") && got.at("van.old") == utf8)
          << "the backup is not the log as it was";
      EXPECT_EQ(got.count("van.log"), 0u);
      for (const auto& [name, bytes] : expected) {
        if (name == "van.old") continue;
        const auto it = got.find(name);
        if (it == got.end()) {
          ADD_FAILURE() << name << " missing";
        } else {
          EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
      }
      for (const auto& [name, bytes] : got)
        EXPECT_TRUE(expected.count(name)) << name << " made only from UTF-8";
      EXPECT_NE(utf8_console.find(kNotice), std::string::npos) << utf8_console;
      EXPECT_EQ(sjis_console.find(kNotice), std::string::npos) << sjis_console;
    }
  }
}

}  // namespace
}  // namespace orikan::testing
