// Golden cases: every directory under tests/data that holds an input.txt is
// one whole conversion, compared byte for byte with the expected files kept
// beside it. The layout of a case is described in tests/data/README.md.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR bytes as they are stored. A file that cannot be opened reads as an empty
// string, since the stream is not checked.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A case file's lines: the text split at '\n' (a final '\n' ends the last
// line, it does not start another).
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text without a final '\n': the end is taken as the text size, and the next start then lies
    // past it and ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One UTF-8 case line as CP932 bytes; "\xNN" is a raw byte, "\\" a
// backslash.
std::string LineBytes(const std::string& line) {
  // `out` holds finished bytes, `text` the UTF-8 still to be converted. A raw byte first flushes
  // `text`, which keeps the order: "A\x82B" gives Sjis("A"), 0x82, Sjis("B").
  std::string out, text;
  for (size_t i = 0; i < line.size(); ++i) {
    // Tested before the "\x" form, so that "\\x41" stays the text \x41 and does not become a byte.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
      text += '\\';
      ++i;
    } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x' &&
               HexValue(line[i + 2]) >= 0 && HexValue(line[i + 3]) >= 0) {
      out += testing::Sjis(text);
      text.clear();
      out += static_cast<char>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
      // With the loop's own step this passes all four characters of "\xNN".
      i += 3;
    } else {
      // A backslash that starts neither form is ordinary text.
      text += line[i];
    }
  }
  return out + testing::Sjis(text);
}

// A case text file as the CP932 file it stands for: every line + CR LF.
std::string FileBytes(const fs::path& path, bool last_line_end = true) {
  std::vector<std::string> lines = SplitLines(ReadText(path));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += LineBytes(lines[i]);
    // With `last_line_end` false only the last line goes without CR LF. Whether the case file
    // itself ends in '\n' does not matter, as SplitLines gives the same lines for both.
    if (i + 1 < lines.size() || last_line_end) out += "\r\n";
  }
  return out;
}

// case.txt: "key: value" lines, '#' comments.
std::map<std::string, std::string> ReadOptions(const fs::path& dir) {
  std::map<std::string, std::string> options;
  // No case.txt means an empty map, so each option takes its default.
  if (!fs::exists(dir / "case.txt")) return options;
  for (const std::string& line : SplitLines(ReadText(dir / "case.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first colon divides, so a value may hold more of them, as in "mtime: 1995-10-06
    // 07:05".
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // A value of spaces only becomes empty: the search gives npos, and everything is erased.
    value.erase(0, value.find_first_not_of(' '));
    options[key] = value;
  }
  return options;
}

std::vector<std::string> FindCases() {
  std::vector<std::string> cases;
  std::error_code ec;
  const fs::path root = ORIKAN_TEST_DATA;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && fs::exists(it->path() / "input.txt")) {
      cases.push_back(fs::relative(it->path(), root).string());
    }
  }
  // Directory order is unspecified; sorting keeps the order of the tests the same from run to run.
  std::sort(cases.begin(), cases.end());
  if (cases.empty()) cases.push_back("");  // keeps the suite from being empty
  return cases;
}

// Where two byte strings first differ, shown as lines in UTF-8.
std::string Difference(const std::string& expected, const std::string& actual) {
  std::vector<std::string> e = SplitLines(testing::Utf8(expected));
  std::vector<std::string> a = SplitLines(testing::Utf8(actual));
  size_t n = 0;
  while (n < e.size() && n < a.size() && e[n] == a[n]) ++n;
  std::ostringstream out;
  out << "first difference at line " << n + 1 << "\n  expected: "
      << (n < e.size() ? e[n] : "<end of file>") << "\n  actual:   "
      << (n < a.size() ? a[n] : "<end of file>") << "\n--- actual file ---\n"
      << testing::Utf8(actual);
  return out.str();
}

// `::testing` is GoogleTest, plain `testing` the project's own namespace. The fixture brings the
// output directory and the run, the interface only adds GetParam().
class GoldenTest : public testing::RunFixture,
                   public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenTest, OutputsMatch) {
  if (GetParam().empty()) GTEST_SKIP() << "no golden cases";
  const fs::path dir = fs::path(ORIKAN_TEST_DATA) / GetParam();
  // Not const, because operator[] is used below and inserts an empty value for a missing key. Keys
  // with a default or an optional effect are therefore tested with count() first.
  std::map<std::string, std::string> options = ReadOptions(dir);
  const std::string log = options.count("log") ? options["log"] : "van.log";

  // The inputs: the session log and any file_<name>.txt the case provides.
  WriteFile(log, FileBytes(dir / "input.txt", options["last_line_end"] != "no"));
  std::set<std::string> expected_names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".txt";
    // The size test comes first: a name shorter than the suffix would make the subtraction below
    // wrap around.
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string base = name.substr(0, name.size() - suffix.size());
    if (base.rfind("file_", 0) == 0) {
      // Drops the five characters of "file_": file_A.LOG.txt is written as A.LOG.
      WriteFile(base.substr(5), FileBytes(entry.path()));
    } else if (base.rfind("expected_", 0) == 0 && base != "expected_console") {
      // Only the name is kept here; the contents are read after the run. The console text is no
      // output file and is compared separately.
      expected_names.insert(base.substr(9));
    }
  }

  // A fixed time stamp, so expected files can hold the separator line.
  std::tm when{};
  std::string stamp = options.count("mtime") ? options["mtime"] : "1995-10-06 07:05";
  ASSERT_EQ(std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d", &when.tm_year, &when.tm_mon,
                        &when.tm_mday, &when.tm_hour, &when.tm_min),
            5);
  // std::tm counts years from 1900 and months from 0, so 1995-10 becomes 95 and 9.
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  // Lets mktime decide on daylight saving, so the stamp is taken as local time in whatever zone
  // the test runs.
  when.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Has to follow the writing of the log, which would set a new time.
  ASSERT_EQ(utimensat(AT_FDCWD, Path(log).c_str(), times, 0), 0);

  RunInputs inputs;
  inputs.log_file = Path(log);
  inputs.output_path = dir_;
  if (options.count("today_log")) inputs.today_log = Path(options["today_log"]);
  if (options.count("sub_forum_menu_list")) {
    inputs.sub_forum_menu_list = Path(options["sub_forum_menu_list"]);
  } else {
    inputs.sub_forum_menu_list = Path("no-such-menu-list.SFM");
  }
  if (options.count("flags")) {
    const std::string& bits = options["flags"];
    for (size_t i = 0; i < bits.size(); ++i) {
      // The leftmost character is bit 0: "101" sets 1 and 4, giving 5. Characters other than '1'
      // leave their bit clear.
      if (bits[i] == '1') inputs.flags |= static_cast<uint16_t>(1u << i);
    }
  }

  testing::RunResult result = Convert(inputs);
  const std::string ending = options.count("ending") ? options["ending"] : "completed";
  if (ending == "completed") {
    EXPECT_TRUE(result.completed) << result.console;
  } else {
    // Any `ending` other than "completed" expects a stopped run.
    EXPECT_TRUE(result.stopped) << result.console;
  }

  for (const std::string& name : expected_names) {
    const std::string expected = FileBytes(dir / ("expected_" + name + ".txt"));
    ASSERT_TRUE(Exists(name)) << name << " was not written";
    const std::string actual = ReadFile(name);
    // Compared inside EXPECT_TRUE so that a failure prints the first differing line, not two
    // escaped byte strings.
    EXPECT_TRUE(actual == expected) << name << ": " << Difference(expected, actual);
  }
  if (fs::exists(dir / "expected_console.txt")) {
    // Read as it stands, without the CP932 and CR LF conversion that FileBytes gives the other
    // expected files.
    EXPECT_EQ(result.console, ReadText(dir / "expected_console.txt"));
  }

  // Files the run must have removed (a `file_` input among them).
  std::stringstream absent(options["absent"]);
  for (std::string name; std::getline(absent, name, ',');) {
    name.erase(0, name.find_first_not_of(' '));
    // For a name already emptied, npos + 1 is 0, so this erases nothing and the name is skipped
    // below.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) {
      EXPECT_FALSE(Exists(name)) << name << " should be gone";
    }
  }

  // No other file appeared, unless the case allows it.
  if (options["others"] != "allowed") {
    std::set<std::string> allowed = expected_names;
    allowed.insert(log);
    ShortText backup;
    // The backup is allowed, not required; a case that needs it lists it as an expected file.
    if (orikan::Run::BackupNameFor(Path(log), &backup)) {
      allowed.insert(fs::path(std::string(backup.view())).filename().string());
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("file_", 0) == 0 && name.size() > 9) {
        // Nine is "file_" plus ".txt": file_A.LOG.txt has 14 characters, and the 5 from position 5
        // are A.LOG.
        allowed.insert(name.substr(5, name.size() - 9));
      }
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(allowed.count(name)) << "unexpected file " << name;
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique:
// directories "a/b" and "a_b" would clash.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.empty() ? "none" : info.param;
  for (char& c : name) {
    // The cast matters for non-ASCII bytes, as isalnum is undefined for negative values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// FindCases runs when the tests are registered, so a new case directory needs no change here.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(FindCases()),
                         CaseName);

}  // namespace
}  // namespace orikan
