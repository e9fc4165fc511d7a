/*
 * Settles once per process which log the benchmarks read and loads its first lines into one shared
 * vector; asking for the lines first can itself start the log's generation.
 */
#include "bench/bench_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/io/text_file.h"
#include "platform/env.h"

namespace orikan::bench {

namespace {

struct GeneratedLog {
  GeneratedLog() {
    if (const char* given = std::getenv("ORIKAN_BENCH_LOG")) {
      path = given;
      return;
    }
    char tmpl[] = "/tmp/orikan-bench-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    path = tmpl;
    // The branch for a given log returns before this, so the destructor unlinks only a file made
    // here.
    owned = true;
    std::string command =
        std::string(ORIKAN_GEN_LOG) + " --size 32M --seed 7 " + path;
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "orikan_bench: %s failed\n", command.c_str());
      std::abort();
    }
  }
  ~GeneratedLog() {
    if (owned) ::unlink(path.c_str());
  }
  std::string path;
  bool owned = false;
};

}  // namespace

const std::string& BenchLogPath() {
  static const GeneratedLog log;
  return log.path;
}

// max_lines counts only in the first call: after BenchLines(10), BenchLines(200000) still returns
// at most 10 lines.
const std::vector<ShortText>& BenchLines(size_t max_lines) {
  static const std::vector<ShortText> lines = [max_lines] {
    std::vector<ShortText> out;
    TextFile file;
    if (!file.Open(*DefaultEnv(), BenchLogPath(), OpenMode::kRead))
      std::abort();
    ShortText line;
    while (out.size() < max_lines && !file.AtEnd()) {
      file.ReadLine(line);
      out.push_back(line);
    }
    return out;
  }();
  return lines;
}

}  // namespace orikan::bench
