/*
 * Gives each test a directory of its own, runs a conversion there and collects what came of it.
 * SetUp has to run first, because the file helpers build on dir_ and Convert dereferences env_.
 * Convert fills in default paths, builds the Run and passes it to Execute, which turns a RunStop
 * into fields of RunResult.
 */
#include "tests/testlib/run_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/stdlib.h"

namespace orikan::testing {

void RunFixture::SetUp() {
  char tmpl[] = "/tmp/orikan-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the template must be a writable array, and the result
  // points into it until dir_ takes its copy.
  char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  dir_ = std::string(made) + "/";
  env_ = DefaultEnv();
  // File times are shown in local time: a fixed zone (Japan, no daylight
  // saving) makes every time stamp in the tests mean one instant.
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
}

void RunFixture::TearDown() {
  std::error_code ec;
  // Read-only files made by a test must not keep the directory alive.
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string RunFixture::Path(std::string_view name) const {
  return dir_ + std::string(name);
}

std::map<std::string, std::string> RunFixture::SnapshotDirectory() const {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    files[e.path().filename().string()] = ReadFile(e.path().filename().string());
  return files;
}

void RunFixture::ClearDirectory() const {
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    std::filesystem::remove_all(e.path());
}

void RunFixture::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from this function only, and needs it to return void; the calling test
  // goes on after a failure.
  ASSERT_TRUE(out.good()) << name;
}

void RunFixture::WriteLog(std::initializer_list<std::string_view> utf8_lines,
                          std::string_view name) const {
  WriteFile(name, SjisLines(utf8_lines));
}

bool RunFixture::Exists(std::string_view name) const {
  struct stat st;
  return ::stat(Path(name).c_str(), &st) == 0;
}

std::string RunFixture::ReadFile(std::string_view name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunFixture::ReadUtf8(std::string_view name) const {
  std::string raw = ReadFile(name);
  std::string lf;
  lf.reserve(raw.size());
  // Dropping the CR before decoding is sound because CP932 trail bytes start at 0x40, so neither
  // CR nor LF can be half of a character. A CR without an LF after it is kept.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    lf += raw[i];
  }
  return Utf8(lf);
}

RunResult RunFixture::Convert(RunInputs inputs) {
  if (inputs.log_file.empty()) inputs.log_file = Path("van.log");
  if (inputs.output_path.empty()) inputs.output_path = dir_;
  orikan::Run run(*env_, console_, inputs);
  return Execute(run);
}

RunResult RunFixture::Execute(orikan::Run& run) {
  RunResult result;
  try {
    run.RunConversion();
    result.completed = true;
  } catch (const RunStop& stop) {
    result.stopped = true;
    result.kind = stop.kind;
    result.io_code = stop.io_code;
    result.io_file = stop.io_file;
  }
  // Filled in after a stop too. The text covers all rows since the console's last Reset, so a
  // second run in one test also shows the first run's rows.
  result.console = console_.Text();
  return result;
}

std::string RunFixture::Separator(std::string_view log) const {
  std::string path = Path(log);
  ShortText backup;
  // When the log is gone under its own name, the time is read from the file under its backup name
  // instead.
  if (!Exists(log) && orikan::Run::BackupNameFor(path, &backup)) path = backup.view();
  ShortText time = FileTimeText(*env_, path);
  return "*---------------------------  " + std::string(time.view()) +
         "  ---------------------------*";
}

}  // namespace orikan::testing
