// Fuzz entry point: a whole conversion run on a disk that fails.
//
// Input: byte 0 chooses the fault (bit 6: with threads), bytes 1-2 where it
// strikes, byte 3 the
// file it strikes (for opens, deletes, renames, closes and syncs); the rest
// is an input of the run target (its control byte, then the session log).
// Faults: the disk fills after N bytes (ENOSPC), the N-th write fails once
// (EIO), an open (for reading or writing), delete, rename, close or sync of
// one of the run's files fails (EACCES or EIO), or asking whether one of them
// exists fails (EIO).
// Each input runs twice, once on a healthy disk and once with the fault, in
// a folder of its own, and the second run must leave: the session log
// byte-identical under its own name unless the run completed (then under
// its backup name); every file its earlier content plus a prefix of what
// the healthy run appended (a file the healthy run removed as too small
// stays under 100 bytes; temporary files may stay); nothing outside the
// folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/run.h"
#include "fuzz/fuzz_files.h"
#include "platform/env.h"
#include "platform/model_console.h"
#include "tests/testlib/fault_env.h"

namespace {

using orikan::fuzz::Files;
using orikan::fuzz::Put;
using orikan::fuzz::SetLogTime;
using orikan::fuzz::Snapshot;

std::string MakeTempDir(const char* base, const char* stem) {
  std::string tmpl = std::string(base) + "/" + stem + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("orikan fuzz: mkdtemp");
    std::abort();
  }
  return tmpl + "/";
}

// A root folder per process holding the two run folders, so that anything
// a run creates outside its folder shows up as an extra entry of the root.
class Workspace {
 public:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    struct stat st;
    if (base == nullptr || *base == '\0')
      base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    root_ = MakeTempDir(base, "orikan-faults");
    clean_ = root_ + "clean/";
    faulty_ = root_ + "faulty/";
  }
  ~Workspace() {
    Clear();
    ::rmdir(root_.c_str());
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  void Clear() const {
    for (const std::string& dir : {clean_, faulty_}) {
      ClearDir(dir);
      ::rmdir(dir.c_str());
    }
    ClearDir(root_);
    ::mkdir(clean_.c_str(), 0755);
    ::mkdir(faulty_.c_str(), 0755);
  }
  const std::string& root() const { return root_; }
  const std::string& clean() const { return clean_; }
  const std::string& faulty() const { return faulty_; }

 private:
  static void ClearDir(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name == "clean" || name == "faulty")
        continue;
      const std::string path = dir + name;
      ::chmod(path.c_str(), 0644);
      ::unlink(path.c_str());
    }
    ::closedir(d);
  }

  std::string root_, clean_, faulty_;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "faulty disk: %s\n", what.c_str());
  std::abort();
}

// What earlier runs left, when the control byte asks for it.
const char* const kEarlier[][2] = {
    {"main.log", "earlier run of main.log, long enough to be kept\r\n"},
    {"olt.log", "earlier run\r\n"},
    {"id.lst", "NEC00001  earlier\r\n"},
    {"van.old", "earlier backup\r\n"},
};

// The files a fault can strike, by name.
const char* const kTargets[] = {
    "main.log",   "mail.log",     "olttmp.$$$",   "olttmp2.$$$",
    "oltb.log",   "olt.log",      "id.lst",       "$orklog$.log",
    "today.log",  "van.log",      "van.old",      "$$$$$$$$.$$$",
};
const std::set<std::string> kTemporary = {"olttmp.$$$", "olttmp2.$$$",
                                          "$orklog$.log", "$$$$$$$$.$$$"};

struct Outcome {
  bool completed = false;
  orikan::RunStop::Kind kind = orikan::RunStop::kStopped;
};

Outcome RunIn(const std::string& dir, std::string_view log, uint8_t control,
              orikan::Env& env) {
  Put(dir + "van.log", log);
  SetLogTime(dir + "van.log");
  if (control & 0x80) {
    for (const auto& [name, content] : kEarlier) Put(dir + name, content);
  }
  orikan::RunInputs inputs;
  inputs.log_file = dir + "van.log";
  inputs.output_path = dir;
  if (control & 0x40) inputs.today_log = dir + "today.log";
  inputs.flags = control & 0x3F;
  orikan::ModelConsole console;
  Outcome outcome;
  orikan::Run run(env, console, inputs);
  try {
    run.RunConversion();
    outcome.completed = true;
  } catch (const orikan::RunStop& stop) {
    outcome.kind = stop.kind;
  }
  return outcome;
}

std::string EarlierOf(const std::string& name, uint8_t control) {
  if (!(control & 0x80)) return {};
  for (const auto& [n, content] : kEarlier) {
    if (name == n) return content;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workspace ws;
  if (size < 5) return 0;
  const uint8_t fault = data[0];
  const int64_t where = data[1] | (data[2] << 8);
  const char* target = kTargets[data[3] % (sizeof kTargets / sizeof *kTargets)];
  const uint8_t control = data[4];
  const std::string_view log(reinterpret_cast<const char*>(data) + 5, size - 5);
  ws.Clear();

  RunIn(ws.clean(), log, control, *orikan::DefaultEnv());
  const Files clean = Snapshot(ws.clean());

  // Bit 6 of the fault byte: the run with threads, as users run it.
  orikan::testing::FaultEnv env(orikan::DefaultEnv(), (fault & 0x40) != 0);
  const int error = fault & 0x80 ? orikan::kIoWriteError : orikan::kIoAccessDenied;
  switch (fault % 8) {
    case 0: env.FailAfterBytes(where * 16); break;  // ENOSPC
    case 1: env.FailWriteCall(where % 512 + 1, false); break;  // EIO once
    case 2: env.FailOpen(target, error); break;
    case 3: env.FailDelete(target, error); break;
    case 4: env.FailRename(target, error); break;
    case 5: env.FailClose(target); break;
    case 6: env.FailSync(target, orikan::kIoWriteError); break;
    // The question whether it exists fails (its open does): the answers
    // to the first `where % 4` questions about it come through.
    case 7: env.FailProbe(target, orikan::kIoReadError, where % 4); break;
  }
  const Outcome outcome = RunIn(ws.faulty(), log, control, env);
  const Files after = Snapshot(ws.faulty());

  // Nothing outside the two run folders.
  const Files root = Snapshot(ws.root());
  if (root.size() != 2) Fail("a file was made outside the output folder");

  auto find = [&](const Files& files, const char* name) -> const std::string* {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
  };
  if (outcome.completed) {
    const std::string* backup = find(after, "van.old");
    if (find(after, "van.log") != nullptr || backup == nullptr || *backup != log)
      Fail("completed run: the session log is not its backup");
  } else {
    const std::string* kept = find(after, "van.log");
    if (kept == nullptr || *kept != log) Fail("stopped run: the session log changed");
  }
  for (const auto& [name, content] : after) {
    if (name == "van.log" || name == "van.old") continue;
    const std::string earlier = EarlierOf(name, control);
    if (content.compare(0, earlier.size(), earlier) != 0)
      Fail(name + " lost what it held before the run");
    const std::string* whole = find(clean, name.c_str());
    if (whole == nullptr) {
      if (kTemporary.count(name) || content.size() < 100) continue;
      Fail(name + " is left that a healthy run does not leave");
    }
    if (whole->compare(0, content.size(), content) != 0)
      Fail(name + " is not its earlier content plus a prefix of the run's");
  }
  if (outcome.completed) {
    // A fault that did not stop the run changed nothing.
    for (const auto& [name, content] : clean) {
      const std::string* got = find(after, name.c_str());
      if (got == nullptr || *got != content)
        Fail("completed run on a faulty disk differs in " + name);
    }
  }
  return 0;
}
