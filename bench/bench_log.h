// The session log the micro-benchmarks read: a generated log in a temporary
// file (or the file named by ORIKAN_BENCH_LOG), and its lines in memory.
#pragma once

#include <string>
#include <vector>

#include "engine/core/short_text.h"

namespace orikan::bench {

// Path of a generated log of about 32 MB, made once per process by gen_log
// and removed at exit; ORIKAN_BENCH_LOG names an existing log instead.
const std::string& BenchLogPath();

// The first `max_lines` lines of that log as the line reader cuts them
// (at most 255 bytes, CR LF removed), uncleaned.
const std::vector<ShortText>& BenchLines(size_t max_lines = 200000);

}  // namespace orikan::bench
