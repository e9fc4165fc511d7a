// Micro-benchmarks of the per-line tests every editor step runs: the prompt
// tests, the title tests and the title lookup, and HandleCommandPrompts, on
// the lines of a generated session log.
#include <benchmark/benchmark.h>

#include "bench/bench_log.h"
#include "engine/edition/edition_prompts.h"
#include "engine/core/run.h"
#include "engine/edition/titles.h"
#include "platform/env.h"
#include "platform/model_console.h"

namespace orikan::bench {
namespace {

void SetLines(benchmark::State& state, size_t n) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The prompt tests of one dispatch and editor step.
void BM_PromptTests(benchmark::State& state) {
  const auto& lines = BenchLines();
  for (auto _ : state) {
    int hits = 0;
    for (const ShortText& l : lines) {
      std::string_view line = l.view();
      hits += IsCommandAnswer(line, 'H') + IsCommandAnswer(line, 'M') +
              IsQuotedLine(line) + IsMoveNotice(line) + IsJumpCommand(line) +
              IsMailScreen(line) + IsSessionEnd(line);
    }
    benchmark::DoNotOptimize(hits);
  }
  SetLines(state, lines.size());
}
BENCHMARK(BM_PromptTests);

// The service title tests.
void BM_TitleTests(benchmark::State& state) {
  const auto& lines = BenchLines();
  Vars v;
  for (auto _ : state) {
    int hits = 0;
    for (const ShortText& l : lines) {
      std::string_view line = l.view();
      hits += IsServiceTitle(line) + IsSigGuideTitle(line) +
              IsArticleListRow(line) + IsOltTitleLine(line, v.title_table[2]);
    }
    benchmark::DoNotOptimize(hits);
  }
  SetLines(state, lines.size());
}
BENCHMARK(BM_TitleTests);

// IsMainTitle and TitleLookup against a full table of 50 titles (the worst
// case: most lines are compared with every entry).
void BM_TitleLookup(benchmark::State& state) {
  const auto& lines = BenchLines();
  ModelConsole console;
  Run run(*DefaultEnv(), console, RunInputs{});
  for (int i = 3; i <= kMaxTitleCount; ++i) {
    run.v.title_table[i] =
        "Forum " + std::to_string(i) + "  (F" + std::to_string(i) + "X)";
  }
  run.v.title_count = kMaxTitleCount;
  for (auto _ : state) {
    int hits = 0, code = 0;
    for (const ShortText& l : lines) {
      hits += run.IsMainTitle(l) + run.TitleLookup(l, code, run.v.title_count);
    }
    benchmark::DoNotOptimize(hits);
  }
  SetLines(state, lines.size());
}
BENCHMARK(BM_TitleLookup);

// HandleCommandPrompts on every line of the log, as an editor step runs it
// (it may read ahead past help texts, conference menus and messages).
void BM_HandleCommandPrompts(benchmark::State& state) {
  int64_t lines = 0;
  for (auto _ : state) {
    ModelConsole console;
    Run run(*DefaultEnv(), console, RunInputs{});
    run.v.ignore_edition_no = true;
    run.v.sequential_mode = true;  // a session end does not end the input
    if (!run.OpenTextFile(run.input_file, BenchLogPath(), OpenMode::kRead) ||
        !run.OpenTextFile(run.main_file, "/dev/null", OpenMode::kCreate)) {
      state.SkipWithError("cannot open the log");
      return;
    }
    run.ReadLines(1);
    while (!run.v.end_of_input) {
      run.v.skip_count = 0;
      run.HandleCommandPrompts(run.main_file);
      run.ReadLines(1);
    }
    lines += run.v.line_counter - 1;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_HandleCommandPrompts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orikan::bench
