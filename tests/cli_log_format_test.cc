// orikan-cli given a file that is no session log (a program, archives made
// by Debian's own tools, a file full of NUL bytes) and a log saved as UTF-8:
// the first is refused before anything is written, the second converts as
// the Shift-JIS log it was made from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/testlib/run_fixture.h"

namespace orikan {
namespace {

const char* const kSample = ORIKAN_TEST_DATA "/../../examples/van.log";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // A fixed time stamp: the separator lines of two runs can be compared.
  struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Every file under `folder`, by its name there.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file())
      files[e.path().string().substr(folder.size())] = Slurp(e.path());
  }
  return files;
}

class CliLogFormatTest : public testing::RunFixture {
 protected:
  struct Result {
    int status = -1;
    std::string out, err;
  };

  // Run `command` (a shell command) in the test directory; false when it
  // failed.
  bool Shell(const std::string& command) {
    return std::system(("cd '" + dir_ + "' && " + command).c_str()) == 0;
  }

  // orikan-cli with `args` in folder `sub` of the test directory, standard
  // output and standard error into files beside that folder, no input.
  Result Cli(const std::string& sub, const std::string& args) {
    const std::string cmd = "cd '" + dir_ + sub + "' && XDG_CONFIG_HOME='" +
                            dir_ + "cfg' '" ORIKAN_CLI "' " + args +
                            " </dev/null >'" + dir_ + "out' 2>'" + dir_ +
                            "err'";
    Result r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir_ + "out");
    r.err = Slurp(dir_ + "err");
    return r;
  }
};

TEST_F(CliLogFormatTest, WhatIsNoSessionLogIsRefusedBeforeAnythingIsWritten) {
  const std::string text = Slurp(kSample);
  ASSERT_FALSE(text.empty());
  WriteFile("text.txt", text);
  // A ZIP file's local header, written by hand: signature, version 2.0, no
  // flags, stored, a zero time, CRC and sizes, a 4-byte name, no extra.
  std::string zip("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10);
  zip += std::string(16, '\0') + std::string("\x04\x00\x00\x00", 4) + "a.tx";
  zip += "what was stored";
  WriteFile("made.zip", zip);
  ASSERT_TRUE(Shell("gzip -c text.txt > made.gz"));
  ASSERT_TRUE(Shell("tar -cf made.tar text.txt"));
  ASSERT_TRUE(Shell("iconv -f CP932 -t UTF-16 text.txt > made.utf16"));
  // Text with a NUL byte in every 50: twice the share a log may have.
  std::string nuls;
  while (nuls.size() < 10000) nuls += std::string(49, 'x') + '\0';
  WriteFile("nuls.bin", nuls);

  struct Row {
    const char* from;  // the file copied to w/van.log
    const char* what;  // what the message says it looks like
  } rows[] = {
      {"/bin/ls", "ELF 実行ファイル"},
      {"made.zip", "ZIP アーカイブ"},
      {"made.gz", "gzip 圧縮ファイル"},
      {"made.tar", "tar アーカイブ"},
      {"made.utf16", "UTF-16 のテキスト"},
      {"nuls.bin", "NUL バイトの多いバイナリデータ"},
  };
  const std::string earlier = "an earlier run's main.log\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    std::filesystem::remove_all(dir_ + "w");
    std::filesystem::create_directories(dir_ + "w/u8");
    const std::string from =
        row.from[0] == '/' ? std::string(row.from) : dir_ + row.from;
    const std::string bytes = Slurp(from);
    ASSERT_FALSE(bytes.empty());
    Put(dir_ + "w/van.log", bytes);
    Put(dir_ + "w/main.log", earlier);

    Result r = Cli("w", "--no-wait --flags 000111 -t today.log --utf8-dir u8");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(
        r.err,
        std::string("orikan-cli: [van.log] はセッションログではありません (") +
            row.what + ").\n");
    EXPECT_NE(r.out.find("[van.log] はセッションログではありません"),
              std::string::npos)
        << r.out;
    // The log under its name as it was, the earlier file untouched, and
    // nothing else made: no today's log, no probe, no copy.
    const auto files = FilesIn(dir_ + "w/");
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files.count("van.log") && files.at("van.log") == bytes);
    EXPECT_TRUE(files.count("main.log") && files.at("main.log") == earlier);
  }
}

TEST_F(CliLogFormatTest, LogSavedAsUtf8ConvertsAsItsShiftJis) {
  std::filesystem::create_directories(dir_ + "sjis/u8");
  std::filesystem::create_directories(dir_ + "utf8/u8");
  const std::string sjis = Slurp(kSample);
  WriteFile("sjis.log", sjis);
  ASSERT_TRUE(Shell("iconv -f CP932 -t UTF-8 sjis.log > utf8.log"));
  const std::string utf8 = "\xEF\xBB\xBF" + Slurp(dir_ + "utf8.log");
  Put(dir_ + "sjis/van.log", sjis);
  Put(dir_ + "utf8/van.log", utf8);
  const std::string args =
      "--no-wait --flags 000111 -t today.log --utf8-dir u8";
  Result expected = Cli("sjis", args);
  ASSERT_EQ(expected.status, 0) << expected.out << expected.err;
  Result got = Cli("utf8", args);
  ASSERT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_NE(
      got.out.find("･ UTF-8 で保存されたログです: Shift-JIS に戻して読みます."),
      std::string::npos)
      << got.out;

  auto want = FilesIn(dir_ + "sjis/");
  auto have = FilesIn(dir_ + "utf8/");
  ASSERT_TRUE(have.count("van.old"));
  EXPECT_TRUE(have.at("van.old") == utf8) << "the backup is not the log";
  want.erase("van.old");
  have.erase("van.old");
  EXPECT_GT(want.size(), 10u);  // the forum files, id.lst and the copies
  EXPECT_TRUE(have == want);
  for (const auto& [name, bytes] : want)
    EXPECT_TRUE(have.count(name) && have.at(name) == bytes) << name;
}

}  // namespace
}  // namespace orikan
