// Micro-benchmarks of the line reader: TextFile's line model alone, the
// cleaning of one line, and Run::ReadLines (read, clean, count, show the
// count) over a generated session log.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_log.h"
#include "engine/edition/edition_reader.h"
#include "engine/core/run.h"
#include "engine/io/text_file.h"
#include "platform/env.h"
#include "platform/model_console.h"

namespace orikan::bench {
namespace {

int64_t LogSize() { return DefaultEnv()->FileSize(BenchLogPath()); }

// TextFile::ReadLine over the whole log: the line model and the buffer.
void BM_TextFileReadLine(benchmark::State& state) {
  int64_t lines = 0;
  for (auto _ : state) {
    TextFile file;
    if (!file.Open(*DefaultEnv(), BenchLogPath(), OpenMode::kRead)) {
      state.SkipWithError("cannot open the log");
      return;
    }
    ShortText line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      benchmark::DoNotOptimize(line);
      ++lines;
    }
  }
  state.SetBytesProcessed(state.iterations() * LogSize());
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_TextFileReadLine)->Unit(benchmark::kMillisecond);

// CleanLine and RemoveRejectNotice on lines as read (most need nothing).
void BM_CleanLine(benchmark::State& state) {
  const auto& lines = BenchLines();
  for (auto _ : state) {
    for (const ShortText& l : lines) {
      ShortText line = l;
      CleanLine(line);
      RemoveRejectNotice(line);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_CleanLine);

// Run::ReadLines(1) line by line over the whole log, with the console's
// running count (arg 0) or without it (arg 1, IgnoreEditionNo).
void BM_ReadLines(benchmark::State& state) {
  int64_t lines = 0;
  for (auto _ : state) {
    ModelConsole console;
    Run run(*DefaultEnv(), console, RunInputs{});
    run.v.ignore_edition_no = state.range(0) != 0;
    if (!run.OpenTextFile(run.input_file, BenchLogPath(), OpenMode::kRead)) {
      state.SkipWithError("cannot open the log");
      return;
    }
    while (!run.v.end_of_input) run.ReadLines(1);
    lines += run.v.line_counter - 1;
  }
  state.SetBytesProcessed(state.iterations() * LogSize());
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadLines)
    ->ArgName("ignore_edition_no")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orikan::bench
