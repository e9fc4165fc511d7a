// RunFixture: a fresh temporary directory per test (time zone JST), a
// session log written into it, one conversion run, and the output files
// read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/run.h"
#include "tests/testlib/sjis.h"
#include "tests/testlib/test_console.h"

namespace orikan::testing {

// Result of one run in a test.
struct RunResult {
  bool completed = false;          // returned normally
  bool stopped = false;            // a RunStop was thrown
  RunStop::Kind kind = RunStop::kStopped;
  int io_code = 0;
  std::string io_file;             // the failing file the stop names
  std::string console;             // the console's lines, UTF-8
};

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Absolute path of `name` inside the test's directory.
  std::string Path(std::string_view name) const;
  // Write raw bytes to a file in the test directory.
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // Write UTF-8 lines as a CP932 session log with CR LF line ends.
  void WriteLog(std::initializer_list<std::string_view> utf8_lines,
                std::string_view name = "van.log") const;
  // File content as raw bytes; "" when absent. Exists tells which.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Every file of the test directory with its content, by name.
  std::map<std::string, std::string> SnapshotDirectory() const;
  // Remove everything in the test directory.
  void ClearDirectory() const;
  // File content converted to UTF-8 with CR LF turned into '\n'.
  std::string ReadUtf8(std::string_view name) const;

  // Run a conversion of `log` (default van.log in the test directory) with
  // the output directory = the test directory. `inputs` is filled with
  // these defaults unless the caller set a field already.
  RunResult Convert(RunInputs inputs = {});
  // Run with a caller-made Run (for inspecting state afterwards).
  RunResult Execute(orikan::Run& run);

  // The separator line of a session log's current time stamp, UTF-8.
  std::string Separator(std::string_view log = "van.log") const;
  // Header of an output file for this run: "\n" + Separator + "\n".
  std::string Header(std::string_view log = "van.log") const {
    return "\n" + Separator(log) + "\n";
  }

  std::string dir_;            // the test's directory, ends in '/'
  TestConsole console_;
  Env* env_ = nullptr;         // the POSIX Env unless a test swaps it
};

}  // namespace orikan::testing
