// Hostile session logs: decades-old captures of unknown quality. Each run
// must end in bounded time (a watchdog ends the program otherwise) and
// leave sound output: the session log kept, no file outside the output
// directory, no line over 255 bytes, the log's bytes where they belong, and
// no byte from the log reaching the console (or a terminal) raw.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testlib/run_fixture.h"

namespace orikan::testing {
namespace {

// Ends the test program when one run takes longer than a generous bound.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};
constexpr unsigned kBound = 300;

std::vector<std::string> SplitCrLf(std::string_view s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find("\r\n", pos);
    if (end == std::string_view::npos) end = s.size();
    lines.emplace_back(s.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

bool IsRawControl(uint8_t b) { return b < 0x20 || b == 0x7F; }

class HostileInputTest : public RunFixture {
 protected:
  RunResult ConvertLog(const std::string& log, uint16_t flags = 0) {
    WriteFile("van.log", log);
    RunInputs inputs;
    inputs.flags = flags;
    Watchdog watchdog(kBound);
    return Convert(inputs);
  }

  // The run completed and the session log is its backup, unchanged.
  void ExpectCompleted(const RunResult& r, const std::string& log) {
    ASSERT_TRUE(r.completed) << r.console;
    EXPECT_FALSE(Exists("van.log"));
    EXPECT_TRUE(ReadFile("van.old") == log)
        << "the backup differs from the log";
  }

  // Every output file ends its lines in CR LF and holds no line over 255
  // bytes.
  void ExpectSoundFiles() {
    for (const std::string& name : DirEntries(dir_)) {
      if (name == "van.old") continue;
      const std::string content = ReadFile(name);
      if (content.empty()) continue;
      EXPECT_EQ(content.substr(content.size() - 2), "\r\n") << name;
      for (const std::string& line : SplitCrLf(content))
        EXPECT_LE(line.size(), 255u) << name;
    }
  }

  // No cell of the console model holds a control byte or a byte 0x80-0x9F
  // alone (stray bytes 0xA0 and 0xE0-0xFF take a cell but read as '?'), and
  // no finished row carries one.
  void ExpectCleanConsole() {
    using Kind = ScreenModel::CellKind;
    for (int r = 0; r < ScreenModel::kRows; ++r) {
      for (int c = 0; c < ScreenModel::kColumns; ++c) {
        const auto& cell = console_.screen().cell(c, r);
        if (cell.kind != Kind::kSingle) continue;
        const uint8_t b = cell.byte;
        EXPECT_FALSE(IsRawControl(b) || (b >= 0x80 && b <= 0x9F))
            << "cell " << c << "," << r << " holds byte " << int{b};
      }
    }
    for (const std::string& line : console_.Lines()) {
      for (char ch : line) {
        EXPECT_FALSE(IsRawControl(static_cast<uint8_t>(ch))) << line;
      }
    }
  }

  // The body of main.log (after its 80-byte header), one entry per line.
  std::vector<std::string> MainLines() {
    const std::string main = ReadFile("main.log");
    EXPECT_GE(main.size(), 80u);
    return SplitCrLf(std::string_view(main).substr(80));
  }
};

// A forum visit: the jump, the coded or boxed title, its menu, some lines.
void AddForum(std::string& log, const std::string& code,
              const std::string& title, const std::string& line,
              bool boxed = false) {
  log += Sjis("番号またはコマンド=J ") + code + "\r\n";
  log += title + "\r\n";
  if (!boxed) log += SjisLines({"", "　１．掲示板", "　Ｅ．終了", ""});
  log += SjisLines({"番号またはコマンド=1", ""});
  log += line + "\r\n";
  log += line + "\r\n";
}

TEST_F(HostileInputTest, FiftyMegabytesWithoutALineEnd) {
  const std::string unit = Sjis("一行だけの長いログ。ABC 0123456789 ");
  std::string log;
  log.reserve(50 << 20);
  while (log.size() < (50u << 20)) log += unit;
  RunResult r = ConvertLog(log);
  ExpectCompleted(r, log);
  EXPECT_FALSE(Exists("$orklog$.log"));
  ExpectSoundFiles();
  // Broken into lines of at most 80 bytes and written to main.log whole:
  // no byte added or lost, no character split.
  std::string joined;
  size_t longest = 0;
  for (const std::string& line : MainLines()) {
    joined += line;
    if (line.size() > longest) longest = line.size();
  }
  EXPECT_LE(longest, 80u);
  EXPECT_TRUE(joined == log)
      << "main.log holds " << joined.size() << " bytes of the " << log.size();
}

TEST_F(HostileInputTest, OnlyCarriageReturns) {
  const int kLines = 200000;
  const std::string log(kLines, '\r');
  RunResult r = ConvertLog(log);
  ExpectCompleted(r, log);
  ExpectSoundFiles();
  // The empty first line, every line of the log and the footer, all empty.
  const std::vector<std::string> lines = MainLines();
  EXPECT_EQ(lines.size(), static_cast<size_t>(kLines) + 2);
  for (const std::string& line : lines) {
    if (!line.empty()) {
      ADD_FAILURE() << "a line that is not empty";
      break;
    }
  }
  EXPECT_FALSE(Exists("mail.log"));  // header and footer only: removed
}

TEST_F(HostileInputTest, NulBytes) {
  const std::string nul(1, '\0');
  const std::string main_line =
      "a" + nul + "b" + nul + nul + Sjis("漢字") + nul;
  std::string log = SjisLines({"PC-VAN  ＮＥＣ パソコン通信サービス"});
  // Enough lines around the NUL bytes that they stay under one byte in a
  // hundred: more would make the file no session log at all.
  for (int i = 0; i < 40; ++i) log += "plain main menu traffic\r\n";
  log += main_line + "\r\n" + nul + "\r\n";
  AddForum(log, "AB", Sjis("＊＊＊＊　ヌル　＊＊＊＊  (A") + nul + "B)",
           Sjis("掲示板の") + nul + Sjis("記事です。"), true);
  log += SjisLines({"番号またはコマンド=E", "ご利用ありがとうございました"});
  RunResult r = ConvertLog(log);
  ExpectCompleted(r, log);
  ExpectSoundFiles();
  ExpectCleanConsole();
  const std::string main = ReadFile("main.log");
  EXPECT_NE(main.find(main_line + "\r\n"), std::string::npos);
  // The NUL in the forum code names no file; the forum's file keeps the
  // NUL of its article line.
  ASSERT_TRUE(Exists("A_B.LOG"));
  EXPECT_NE(ReadFile("A_B.LOG").find(Sjis("掲示板の") + nul),
            std::string::npos);
}

TEST_F(HostileInputTest, InvalidShiftJis) {
  // Lone lead bytes at line ends (also right before the CR), bytes that
  // begin no character, a lead byte with a bad trail, erased halves.
  const std::vector<std::string> broken = {
      "lead at the end \x82", "\x81",  "\x80 and \xA0 alone",
      "\xFD\xFE\xFF",         "x\x82", "\xE0\x7F half a pair",
      "\x9F\x08\x08 erased",
  };
  std::string log = SjisLines({"PC-VAN  ＮＥＣ パソコン通信サービス"});
  std::vector<std::string> kept;  // the lines as main.log must hold them
  for (const std::string& b : broken) {
    log += b + "\r\n";
    if (b.find('\x08') == std::string::npos) kept.push_back(b);
  }
  // Shown on the console: a mail sender with broken bytes in the name.
  log += SjisLines({"番号またはコマンド=1", "",
                    "＊＊＊　電子メール　＊＊＊  (MAIL)", "",
                    "　１．到着メールを読む", "", "番号またはコマンド=1", "",
                    "#00000001         95/10/05    21:10:42"});
  log += Sjis("発信者：PCS12345  ") + "\xFF\xFD\x80\x82" + "\r\n";
  log += SjisLines({"受信者：NEC12345  鈴木　一郎", "件名　：テスト", "",
                    "本文です。", "", "番号またはコマンド=M"});
  log += Sjis("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)") + "\r\n";
  // And a forum whose title ends in a lone lead byte before the code.
  AddForum(log, "BROKEN", "\x82\xFF\x80  (BROKEN)", Sjis("壊れた題名の記事。"));
  log += SjisLines({"番号またはコマンド=E", "ご利用ありがとうございました"});
  for (uint16_t flags :
       {uint16_t{0}, uint16_t{kListArticleIds | kListMailIds | kListOltIds}}) {
    SCOPED_TRACE(flags);
    console_.Reset();
    for (const std::string& name : DirEntries(dir_))
      ::unlink(Path(name).c_str());
    RunResult r = ConvertLog(log, flags);
    ExpectCompleted(r, log);
    ExpectSoundFiles();
    ExpectCleanConsole();
    const std::string main = ReadFile("main.log");
    for (const std::string& b : kept)
      EXPECT_NE(main.find("\r\n" + b + "\r\n"), std::string::npos) << b;
  }
}

// Escape sequences in names the console shows: the mail sender, a forum's
// title in the forum list and on its progress line.
std::string EscapeLog() {
  const std::string esc = "\x1b[2J\x1b]0;owned\x07\x1b[31m";
  std::string log = SjisLines(
      {"PC-VAN  ＮＥＣ パソコン通信サービス",
       "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)", "", "　１．電子メール", "",
       "番号またはコマンド=1", "", "＊＊＊　電子メール　＊＊＊  (MAIL)", "",
       "　１．到着メールを読む", "", "番号またはコマンド=1", "",
       "#00000001         95/10/05    21:10:42"});
  log += Sjis("発信者：PCS12345  ") + esc + Sjis("山田") + "\x9b" + "1m\r\n";
  log += SjisLines({"受信者：NEC12345  鈴木　一郎", "件名　：テスト", "",
                    "本文です。", "", "番号またはコマンド=M", "",
                    "　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)", "",
                    "　１．電子メール", ""});
  // (The line reader removes a BEL, the scan does not: a title with one
  // would never be met again, so this one ends its OSC with ESC \.)
  AddForum(log, "ESC",
           "\x1b[2J\x1b]0;owned\x1b\\\x1b[31m" + Sjis("悪い名前") +
               " \x1b[0m  (ESC)",
           Sjis("記事です。"));
  log += SjisLines({"番号またはコマンド=E", "ご利用ありがとうございました"});
  return log;
}

TEST_F(HostileInputTest, EscapeSequencesNeverReachTheConsoleRaw) {
  const std::string log = EscapeLog();
  RunResult r = ConvertLog(log);
  ExpectCompleted(r, log);
  ExpectCleanConsole();
  EXPECT_EQ(r.console.find('\x1b'), std::string::npos);
  // The names are still shown, without their control bytes: the sender on
  // the mail line, the forum in the list and on its progress line.
  EXPECT_NE(r.console.find("m:[2J]0;owned[31m"), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("ESC.LOG          [2J]0;owned\\[31m"),
            std::string::npos);
  EXPECT_NE(r.console.find("s:[2J]0;owned\\[31m"), std::string::npos);
  EXPECT_TRUE(Exists("ESC.LOG"));
}

TEST_F(HostileInputTest, EscapeSequencesNeverReachAPipeRaw) {
  WriteFile("van.log", EscapeLog());
  const std::string command = "cd '" + dir_ +
                              "' && '" ORIKAN_CLI
                              "' --no-wait van.log >console.txt 2>&1";
  Watchdog watchdog(kBound);
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = ReadFile("console.txt");
  ASSERT_FALSE(out.empty());
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    EXPECT_FALSE(IsRawControl(b) && b != '\n')
        << "byte " << int{b} << " at " << i;
    // C1 controls in UTF-8 (U+0080 to U+009F) are two bytes C2 80-9F.
    if (b == 0xC2 && i + 1 < out.size()) {
      const auto next = static_cast<uint8_t>(out[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "C1 control at " << i;
    }
  }
}

// 60 forums: the table takes 48, the scan stops with its message, and the
// run goes on with those 48.
TEST_F(HostileInputTest, MoreThanFortyEightForums) {
  std::string log = SjisLines({"PC-VAN  ＮＥＣ パソコン通信サービス"});
  for (int i = 1; i <= 60; ++i) {
    const std::string code = "F" + std::to_string(100 + i);
    AddForum(log, code,
             Sjis("フォーラム") + std::to_string(i) + "  (" + code + ")",
             Sjis("フォーラム") + std::to_string(i) + Sjis("の記事です。"));
  }
  log += SjisLines({"番号またはコマンド=E", "ご利用ありがとうございました"});
  RunResult r = ConvertLog(log);
  ExpectCompleted(r, log);
  ExpectSoundFiles();
  EXPECT_NE(r.console.find("SIGの数がORIKANで編集できる最大数を越えました."),
            std::string::npos)
      << r.console;
  for (int i = 1; i <= 60; ++i) {
    const std::string file = "F" + std::to_string(100 + i) + ".LOG";
    EXPECT_EQ(Exists(file), i <= 48) << file;
  }
}

// Forum codes that are paths: every file stays in the output directory.
TEST_F(HostileInputTest, TitleCodeWithPathBytes) {
  const std::string out = dir_ + "out/";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  const bool tmp_x_existed = ::access("/tmp/x.LOG", F_OK) == 0;
  std::string log = SjisLines({"PC-VAN  ＮＥＣ パソコン通信サービス"});
  const char* const codes[] = {"../../ev", "/tmp/x", "..", "a/b", ""};
  int n = 0;
  for (const char* code : codes) {
    ++n;
    AddForum(log, "X",
             Sjis("＊＊＊＊　道") + std::to_string(n) + Sjis("　＊＊＊＊  (") +
                 code + ")",
             Sjis("道の記事") + std::to_string(n) + Sjis("です。"), true);
  }
  log += SjisLines({"番号またはコマンド=E", "ご利用ありがとうございました"});
  WriteFile("out/van.log", log);
  RunInputs inputs;
  inputs.log_file = out + "van.log";
  inputs.output_path = out;
  RunResult r;
  {
    Watchdog watchdog(kBound);
    r = Convert(inputs);
  }
  ASSERT_TRUE(r.completed) << r.console;
  EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"out"});
  if (!tmp_x_existed) {
    EXPECT_NE(::access("/tmp/x.LOG", F_OK), 0);
  }
  // Every article line reached a forum file inside the output directory.
  std::string forums;
  for (const std::string& name : DirEntries(out)) {
    EXPECT_EQ(name.find('/'), std::string::npos);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".LOG")
      forums += ReadFile("out/" + name);
  }
  for (int i = 1; i <= n; ++i) {
    EXPECT_NE(forums.find(Sjis("道の記事") + std::to_string(i)),
              std::string::npos)
        << i;
  }
}

}  // namespace
}  // namespace orikan::testing
