// Helpers for the dispatch and command-prompt tests: a Run opened on a
// session log for calling one operation at a time, and a whole conversion
// under a time and size bound for tests that check that a run ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/run.h"
#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan::testing {

class RunHarness : public RunFixture {
 protected:
  // A Run on `lines` (UTF-8, written as the session log) with the log open
  // for reading and main.log open for writing; no run steps are taken.
  // The current line starts empty, as in the main pass.
  void Open(std::initializer_list<std::string_view> lines,
            uint16_t flags = 0) {
    OpenBytes(SjisLines(lines), flags);
  }
  // The same on a session log of raw bytes.
  void OpenBytes(const std::string& log, uint16_t flags = 0) {
    run_.reset();  // an earlier run's files are closed first
    WriteFile("van.log", log);
    RunInputs inputs;
    inputs.log_file = Path("van.log");
    inputs.output_path = dir_;
    inputs.flags = flags;
    run_ = std::make_unique<orikan::Run>(*env_, console_, inputs);
    run_->v.sequential_mode = (flags & kSequentialMode) != 0;
    ASSERT_TRUE(
        run_->OpenTextFile(run_->input_file, Path("van.log"), OpenMode::kRead));
    ASSERT_TRUE(run_->OpenTextFile(run_->main_file, Path("main.log"),
                                   OpenMode::kCreate));
  }
  // Set the current line from UTF-8.
  void SetCurrent(std::string_view utf8) { run_->v.current_line = Sjis(utf8); }
  std::string Current() const { return Utf8(run_->v.current_line.view()); }
  Vars& v() { return run_->v; }
  orikan::Run& run() { return *run_; }
  // What the operations wrote to main.log, UTF-8, one "\n" per line.
  std::string Written() {
    run_->main_file.Close();
    return ReadUtf8("main.log");
  }
  // Enter a forum title into the title table as entry `index`.
  void AddTitle(int index, std::string_view utf8, int skip_lines) {
    run_->v.title_table[index] = Sjis(utf8);
    run_->v.title_skip_lines[index] = skip_lines;
    if (run_->v.title_count < index) run_->v.title_count = index;
  }

  // Convert the session log in the test directory, but give up (failing
  // the whole test program, since a runaway run cannot be stopped from
  // outside) when it takes longer than `limit` or an output file grows past
  // 64 MB: a loop that never ends would otherwise hang ctest or fill the
  // disk.
  RunResult ConvertBounded(RunInputs inputs = {},
                           std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::atomic<bool> done{false};
    RunResult result;
    std::thread worker([&] {
      result = Convert(inputs);
      done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      bool too_big = false;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
        // A file the run deleted since the listing is skipped: its failed
        // size query gives the all-ones value.
        if (!entry.is_regular_file(ec) || ec) continue;
        const std::uintmax_t size = entry.file_size(ec);
        if (!ec && size > (64u << 20)) too_big = true;
      }
      if (too_big || std::chrono::steady_clock::now() - start > limit) {
        std::fprintf(stderr, "FATAL: the run did not end (%s); giving up\n",
                     too_big ? "an output file passed 64 MB" : "time bound");
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
    worker.join();
    return result;
  }

  // Header of a file this run wrote, and the empty line the main area's
  // first step writes: what main.log begins with.
  std::string MainStart() { return Header() + "\n"; }

  std::unique_ptr<orikan::Run> run_;
};

// Count of non-overlapping occurrences of `needle` in `hay`.
inline int CountOf(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace orikan::testing
