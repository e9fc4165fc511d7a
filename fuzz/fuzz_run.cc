// Fuzz entry point: one whole conversion run of arbitrary bytes.
//
// Input: byte 0 chooses the run (bits 0-5 the six run flags, bit 6 a
// today's log, bit 7 files from an earlier run, a sub-forum menu list and
// Esc pressed at a poll chosen by the last byte); the rest is the session
// log. The run works in a temporary folder, reused and emptied for every
// input, with a console that never blocks.
// Beyond crashes, sanitizer reports and hangs, it checks what must hold
// whatever the log holds: the session log's bytes are never lost (renamed
// after a completed run, untouched after a stop), no run-time I/O error
// occurs on a healthy disk, and the console shows no control byte raw.
// The same input is then run again without threads: every file and the
// console must come out the same (work done ahead changes nothing).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/run.h"
#include "platform/env.h"
#include "fuzz/fuzz_files.h"
#include "platform/model_console.h"
#include "tests/testlib/forwarding_env.h"

namespace {

using orikan::fuzz::Files;
using orikan::fuzz::Get;
using orikan::fuzz::Put;
using orikan::fuzz::SetLogTime;
using orikan::fuzz::Snapshot;

// A fresh directory per process, under TMPDIR or /dev/shm (memory) or /tmp.
class Workspace {
 public:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    struct stat st;
    if (base == nullptr || *base == '\0')
      base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/orikan-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("orikan fuzz: mkdtemp");
      std::abort();
    }
    dir_ = tmpl + "/";
  }
  ~Workspace() {
    Clear();
    ::rmdir(dir_.c_str());
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Remove every file the previous input left.
  void Clear() const {
    DIR* d = ::opendir(dir_.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir_ + name;
      ::chmod(path.c_str(), 0644);
      ::unlink(path.c_str());
    }
    ::closedir(d);
  }
  std::string Path(std::string_view name) const {
    return dir_ + std::string(name);
  }


 private:
  std::string dir_;
};

// The first `n` lines of the log (up to CR), CR LF ended: entries of the
// sub-forum menu list that the log will meet.
std::string FirstLines(std::string_view log, int n) {
  std::string out = ";comment\r\n";
  size_t pos = 0;
  for (int i = 0; i < n && pos < log.size(); ++i) {
    size_t cr = log.find('\r', pos);
    if (cr == std::string_view::npos) cr = log.size();
    out.append(log.substr(pos, cr - pos)).append("\r\n");
    pos = cr + 1;
  }
  return out;
}

// A console with no keys but, when asked, Esc on the n-th poll; WaitKey
// returns at once (ModelConsole has no input to wait for).
class FuzzConsole : public orikan::ModelConsole {
 public:
  explicit FuzzConsole(long esc_at_poll) : esc_at_(esc_at_poll) {}
  int PollKey() override {
    if (++polls_ == esc_at_) PushKey(orikan::kKeyEsc);
    return ModelConsole::PollKey();
  }

 private:
  long esc_at_;
  long polls_ = 0;
};

bool ShownRaw(uint8_t b) { return b < 0x20 || b == 0x7F; }

void CheckScreen(const orikan::ScreenModel& screen) {
  using Kind = orikan::ScreenModel::CellKind;
  for (int r = 0; r < orikan::ScreenModel::kRows; ++r) {
    for (int c = 0; c < orikan::ScreenModel::kColumns; ++c) {
      const auto& cell = screen.cell(c, r);
      if (cell.kind == Kind::kSingle &&
          (ShownRaw(cell.byte) || (cell.byte >= 0x80 && cell.byte <= 0x9F))) {
        std::fprintf(stderr, "console cell %d,%d holds byte 0x%02X\n", c, r,
                     cell.byte);
        std::abort();
      }
    }
  }
}

struct Outcome {
  bool completed = false;
  orikan::RunStop::Kind kind = orikan::RunStop::kStopped;
  std::string console;  // every row the console showed, in order
  Files files;
};

// One run of the input in the emptied workspace, through `env`.
Outcome RunOnce(const Workspace& ws, orikan::Env& env, const uint8_t* data,
                size_t size) {
  ws.Clear();
  const uint8_t control = size > 0 ? data[0] : 0;
  const std::string_view log =
      size > 0
          ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
          : std::string_view();

  Put(ws.Path("van.log"), log);
  SetLogTime(ws.Path("van.log"));
  if (control & 0x80) {
    Put(ws.Path("main.log"), "earlier run\r\n");
    Put(ws.Path("olt.log"), "earlier run\r\n");
    Put(ws.Path("id.lst"), "NEC00001  earlier\r\n");
    Put(ws.Path("van.old"), "earlier backup\r\n");
    Put(ws.Path("orikan.SFM"), FirstLines(log, 3));
  }

  orikan::RunInputs inputs;
  inputs.log_file = ws.Path("van.log");
  inputs.output_path = ws.Path("");
  if (control & 0x40) inputs.today_log = ws.Path("today.log");
  inputs.flags = control & 0x3F;
  inputs.sub_forum_menu_list = ws.Path("orikan.SFM");

  FuzzConsole console((control & 0x80) && size > 1 ? 1 + data[size - 1] * 8
                                                   : -1);
  Outcome outcome;
  console.screen().on_row_left = [&outcome](const std::string& row) {
    for (char c : row) {
      if (ShownRaw(static_cast<uint8_t>(c))) {
        std::fprintf(stderr, "console row holds byte 0x%02X\n",
                     static_cast<uint8_t>(c));
        std::abort();
      }
    }
    outcome.console += row + "\n";
  };
  {
    orikan::Run run(env, console, inputs);
    try {
      run.RunConversion();
      outcome.completed = true;
    } catch (const orikan::RunStop& stop) {
      outcome.kind = stop.kind;
    }
  }
  CheckScreen(console.screen());
  for (int r = 0; r < orikan::ScreenModel::kRows; ++r)
    outcome.console += console.screen().RowBytes(r) + "\n";

  std::string kept;
  if (outcome.completed) {
    if (::access(ws.Path("van.log").c_str(), F_OK) == 0 ||
        !Get(ws.Path("van.old"), &kept) || kept != log) {
      std::fputs("completed run: the session log is not its backup\n", stderr);
      std::abort();
    }
  } else if (outcome.kind == orikan::RunStop::kIoError) {
    std::fputs("run-time I/O error on a healthy disk\n", stderr);
    std::abort();
  } else if (!Get(ws.Path("van.log"), &kept) || kept != log) {
    std::fputs("stopped run: the session log changed\n", stderr);
    std::abort();
  }
  outcome.files = Snapshot(ws.Path(""));
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workspace ws;
  const Outcome ahead = RunOnce(ws, *orikan::DefaultEnv(), data, size);
  orikan::testing::ForwardingEnv alone(/*thread_safe=*/false);
  const Outcome inline_run = RunOnce(ws, alone, data, size);
  if (ahead.completed != inline_run.completed || ahead.kind != inline_run.kind) {
    std::fputs("with threads and without: the runs end differently\n", stderr);
    std::abort();
  }
  if (ahead.console != inline_run.console) {
    std::fputs("with threads and without: the consoles differ\n", stderr);
    std::abort();
  }
  if (ahead.files != inline_run.files) {
    for (const auto& [name, bytes] : ahead.files) {
      const auto it = inline_run.files.find(name);
      if (it == inline_run.files.end() || it->second != bytes)
        std::fprintf(stderr, "with threads and without: %s differs\n",
                     name.c_str());
    }
    for (const auto& [name, bytes] : inline_run.files)
      if (!ahead.files.count(name))
        std::fprintf(stderr, "without threads only: %s\n", name.c_str());
    std::abort();
  }
  return 0;
}
