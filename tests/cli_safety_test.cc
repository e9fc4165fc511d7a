// orikan-cli in the situations a script, a desktop or a second run can put
// it in: two runs sharing one UTF-8 folder, SIGTERM during the UTF-8
// copies, a session log that grows while it is converted, all three
// standard descriptors closed, and names that would have the run destroy
// its own log or write through a dangling link. Each run is the real
// program in a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

extern char** environ;

namespace orikan {
namespace {

using testing::IconvUtf8;

using Clock = std::chrono::steady_clock;

// The bundled sample: mail, OLT talk and board, three forums.
const char* const kSample = ORIKAN_TEST_DATA "/../../examples/van.log";
// The name the UTF-8 copies are made under before their rename.
const char* const kUtf8Temp = "$utf8$.$$$";
// How long any one wait of these tests may take before it counts as a hang.
constexpr auto kPatience = std::chrono::seconds(120);

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether anything, a dangling link included, is at `path`.
bool OnDisk(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Write `bytes` to `path` with the given last-write time (seconds), so the
// run's separator lines are fixed.
void PutFile(const std::string& path, const std::string& bytes,
             time_t stamp = 812930700) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The status a test compares: the exit code, or 1000 + the signal number
// when the program did not exit by itself.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 1000 + WTERMSIG(wait_status);
  return -1;
}

// One orikan-cli process: standard input /dev/null, standard output and
// standard error each into a pipe that a thread of its own drains (so the
// program never waits on a full pipe), or, with `closed_std`, all three
// descriptors closed.
class CliProcess {
 public:
  struct Setup {
    std::string cwd;
    std::vector<std::string> args;
    std::string config_dir;  // XDG_CONFIG_HOME
    // With a gate, the child waits until every write end of the gate's pipe
    // is closed, so that several children start at one moment.
    int gate_read = -1;
    int gate_write = -1;
    bool closed_std = false;
  };

  CliProcess() = default;
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    JoinDrains();
  }

  // Start the program; false when the process could not be made.
  bool Start(const Setup& setup) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
        env_strings.emplace_back(*e);
    }
    env_strings.push_back("XDG_CONFIG_HOME=" + setup.config_dir);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = {ORIKAN_CLI};
    arg_strings.insert(arg_strings.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    for (std::string& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!setup.closed_std &&
        (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0))
      return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // The child: only calls that are safe after a fork, then exec.
      if (setup.gate_write >= 0) ::close(setup.gate_write);
      if (::chdir(setup.cwd.c_str()) != 0) ::_exit(126);
      if (setup.closed_std) {
        ::close(0);
        ::close(1);
        ::close(2);
      } else {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, 0) != 0 || ::dup2(out[1], 1) != 1 ||
            ::dup2(err[1], 2) != 2)
          ::_exit(126);
      }
      if (setup.gate_read >= 0) {
        char c;
        while (::read(setup.gate_read, &c, 1) < 0 && errno == EINTR) {
        }
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (!setup.closed_std) {
      ::close(out[1]);
      ::close(err[1]);
      drains_.emplace_back([this, fd = out[0]] { Drain(fd, &out_); });
      drains_.emplace_back([this, fd = err[0]] { Drain(fd, &err_); });
    }
    return true;
  }

  // Standard output so far.
  std::string Out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  // Standard error; complete once Wait has returned.
  std::string Err() {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
  }

  // Whether the program is still running (it is reaped when it is not).
  bool Running() {
    if (reaped_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = StatusOf(st);
    }
    return !reaped_;
  }

  // Send `signal`; false when the program had ended already.
  bool Signal(int signal) { return Running() && ::kill(pid_, signal) == 0; }

  // The program's status (see StatusOf) once it has ended, its output read
  // to the end. A program still running after kPatience is killed.
  int Wait() {
    const auto deadline = Clock::now() + kPatience;
    while (Running() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!reaped_) {
      ADD_FAILURE() << "orikan-cli still running after " << kPatience.count()
                    << " s: killed";
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
      reaped_ = true;
      status_ = StatusOf(st);
    }
    JoinDrains();
    return status_;
  }

 private:
  void Drain(int fd, std::string* into) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      into->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  }

  void JoinDrains() {
    for (std::thread& t : drains_) {
      if (t.joinable()) t.join();
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::mutex mutex_;
  std::string out_, err_;
  std::vector<std::thread> drains_;
};

// SIGTERM to `run` as soon as something is at `path` (the backup rename,
// right before what comes after a completed run); false when the run ended
// first.
bool SigtermWhenOnDisk(CliProcess& run, const std::string& path) {
  const auto deadline = Clock::now() + kPatience;
  while (run.Running() && Clock::now() < deadline) {
    if (OnDisk(path)) return run.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

class CliSafetyTest : public testing::RunFixture {
 protected:
  // The setup of a run of orikan-cli in `sub` of the test directory.
  CliProcess::Setup In(const std::string& sub,
                       std::vector<std::string> args) const {
    CliProcess::Setup setup;
    setup.cwd = dir_ + sub;
    setup.args = std::move(args);
    setup.config_dir = dir_ + "cfg";
    return setup;
  }

  // A run to its end: the status, and its standard output and error.
  struct Result {
    int status = -1;
    std::string out, err;
  };
  Result RunToEnd(const CliProcess::Setup& setup) {
    CliProcess process;
    Result r;
    if (!process.Start(setup)) {
      ADD_FAILURE() << "cannot start orikan-cli";
      return r;
    }
    r.status = process.Wait();
    r.out = process.Out();
    r.err = process.Err();
    return r;
  }

  // A generated session log of `size` (gen_log's notation: 100M) at `path`.
  void GenerateLog(const std::string& size, const std::string& path) {
    const std::string cmd =
        "'" ORIKAN_GEN_LOG "' --size " + size + " --seed 1 '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  void MakeDir(const std::string& sub) const {
    ASSERT_TRUE(::mkdir((dir_ + sub).c_str(), 0755) == 0 || errno == EEXIST)
        << sub;
  }

  // Names in directory `sub` (any kind of entry).
  std::vector<std::string> Names(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + sub))
      names.push_back(e.path().filename().string());
    return names;
  }
};

// Two runs with their own output folders and one UTF-8 folder, started at
// the same moment, again and again. The folder takes one run's copies at a
// time: the other run is refused at once with the folder named, before it
// changes anything; every copy is the whole UTF-8 form of one of the two
// runs' files, and no temporary is left behind.
TEST_F(CliSafetyTest, TwoRunsShareOneUtf8Folder) {
  const std::string sample = Slurp(kSample);
  ASSERT_FALSE(sample.empty());
  MakeDir("u8");
  const std::vector<std::string> folders = {"a", "b"};
  for (const std::string& f : folders) MakeDir(f);
  constexpr int kTrials = 16;
  for (int trial = 1; trial <= kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    for (size_t i = 0; i < folders.size(); ++i) {
      // Different time stamps give the two folders different separator
      // lines, so a copy shows which folder it came from.
      PutFile(dir_ + folders[i] + "/van.log", sample,
              812930700 + 3600 * static_cast<time_t>(i));
      ::unlink((dir_ + folders[i] + "/van.old").c_str());
    }
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    CliProcess runs[2];
    for (size_t i = 0; i < folders.size(); ++i) {
      CliProcess::Setup setup =
          In("", {"--no-wait", "--flags", "000111", "-o", folders[i] + "/",
                  "--utf8-dir", "u8", folders[i] + "/van.log"});
      setup.gate_read = gate[0];
      setup.gate_write = gate[1];
      ASSERT_TRUE(runs[i].Start(setup));
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both start now
    int completed = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::string& f = folders[i];
      const int status = runs[i].Wait();
      const std::string err = runs[i].Err();
      ASSERT_TRUE(status == 0 || status == 1)
          << f << ": status " << status << "\n"
          << runs[i].Out() << err;
      if (status == 0) {
        ++completed;
        EXPECT_FALSE(OnDisk(dir_ + f + "/van.log")) << f;
        EXPECT_TRUE(Slurp(dir_ + f + "/van.old") == sample)
            << f << ": the backup is not the log";
      } else {
        // Refused because the folder was busy, and nothing else.
        EXPECT_EQ(err.rfind("orikan-cli: ", 0), 0u) << f << ": " << err;
        EXPECT_NE(err.find("u8"), std::string::npos) << f << ": " << err;
        EXPECT_TRUE(Slurp(dir_ + f + "/van.log") == sample)
            << f << ": the log was changed";
        EXPECT_FALSE(OnDisk(dir_ + f + "/van.old")) << f;
      }
    }
    EXPECT_GE(completed, 1) << "a refused run means the other one ran";
    const std::vector<std::string> copies = Names("u8");
    EXPECT_FALSE(copies.empty());
    for (const std::string& name : copies) {
      ASSERT_NE(name, kUtf8Temp) << "a temporary copy was left behind";
      const std::string copy = Slurp(dir_ + "u8/" + name);
      bool matches = false;
      for (const std::string& f : folders) {
        const std::string file = dir_ + f + "/" + name;
        matches = matches || (OnDisk(file) && copy == IconvUtf8(file));
      }
      EXPECT_TRUE(matches) << name << " is no folder's file in UTF-8";
    }
    if (HasFailure()) break;  // one trial's findings are enough to read
  }
}

// SIGTERM while the UTF-8 copies are made: the run itself had completed
// (its log renamed), so it ends with 128 + 15 and leaves no half copy.
TEST_F(CliSafetyTest, SigtermDuringUtf8Copies) {
  MakeDir("w");
  MakeDir("w/u8");
  // Big enough that the copies take a good part of a second.
  GenerateLog("100M", dir_ + "w/van.log");
  const int64_t log_size =
      static_cast<int64_t>(std::filesystem::file_size(dir_ + "w/van.log"));
  CliProcess run;
  ASSERT_TRUE(run.Start(In("w", {"--no-wait", "--utf8-dir", "u8", "van.log"})));
  // The backup rename comes right before the copies: once the backup is
  // there, the copies are under way.
  const bool sent = SigtermWhenOnDisk(run, dir_ + "w/van.old");
  const int status = run.Wait();
  if (!sent)
    GTEST_SKIP() << "the run ended before its copies could be interrupted";
  EXPECT_EQ(status, 128 + SIGTERM) << run.Out() << run.Err();
  EXPECT_EQ(run.Out().find("UTF-8 copies"), std::string::npos)
      << "the copies were finished all the same";
  EXPECT_FALSE(OnDisk(dir_ + "w/van.log"));
  ASSERT_TRUE(OnDisk(dir_ + "w/van.old"));
  EXPECT_EQ(
      static_cast<int64_t>(std::filesystem::file_size(dir_ + "w/van.old")),
      log_size);
  for (const std::string& name : Names("w/u8"))
    EXPECT_NE(name, kUtf8Temp) << "a half copy was left behind";
}

// SIGTERM while the HTML archive is made: the run had completed, so it ends
// with 128 + 15, and the archive's folder holds no half page, only whole
// ones (a page ends with its closing tag).
TEST_F(CliSafetyTest, SigtermDuringHtmlPages) {
  MakeDir("w");
  MakeDir("w/site");
  GenerateLog("100M", dir_ + "w/van.log");
  CliProcess run;
  ASSERT_TRUE(
      run.Start(In("w", {"--no-wait", "--html-dir", "site", "van.log"})));
  // The backup rename comes right before the pages.
  const bool sent = SigtermWhenOnDisk(run, dir_ + "w/van.old");
  const int status = run.Wait();
  if (!sent)
    GTEST_SKIP() << "the run ended before its pages could be interrupted";
  EXPECT_EQ(status, 128 + SIGTERM) << run.Out() << run.Err();
  EXPECT_EQ(run.Out().find("HTML archive"), std::string::npos)
      << "the pages were finished all the same";
  ASSERT_TRUE(OnDisk(dir_ + "w/van.old"));
  for (const std::string& name : Names("w/site")) {
    EXPECT_NE(name, "$html$.$$$") << "a half page was left behind";
    const std::string page = Slurp(dir_ + "w/site/" + name);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      ASSERT_GE(page.size(), 8u) << name;
      EXPECT_EQ(page.substr(page.size() - 8), "</html>\n") << name;
    }
  }
}

// A line appended to the log while it is converted (the terminal program
// still capturing): the run refuses to rename a log it did not read whole,
// says so, and leaves it under its name with the new line in it.
TEST_F(CliSafetyTest, LogChangedDuringTheRun) {
  MakeDir("w");
  const std::string log = dir_ + "w/van.log";
  GenerateLog("200M", log);
  CliProcess run;
  ASSERT_TRUE(run.Start(In("w", {"--no-wait", "van.log"})));
  // The main pass begins once its files are open: main.log is there (or
  // the console shows the pass).
  const auto deadline = Clock::now() + kPatience;
  bool appended = false;
  while (run.Running() && Clock::now() < deadline) {
    if (OnDisk(dir_ + "w/main.log") ||
        run.Out().find("log file edition") != std::string::npos) {
      std::ofstream(log, std::ios::binary | std::ios::app)
          << "APPENDED LINE\r\n";
      appended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int status = run.Wait();
  ASSERT_TRUE(appended) << "the run ended before the log could be changed: "
                        << status << "\n"
                        << run.Out();
  EXPECT_EQ(status, 1) << run.Out() << run.Err();
  const std::string err = run.Err();
  EXPECT_EQ(err.rfind("orikan-cli: ", 0), 0u) << err;
  EXPECT_GT(err.size(), std::string("orikan-cli: \n").size()) << err;
  ASSERT_TRUE(OnDisk(log));
  std::ifstream in(log, std::ios::binary);
  const std::string tail = "APPENDED LINE\r\n";
  in.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
  std::string end(tail.size(), '\0');
  in.read(end.data(), static_cast<std::streamsize>(end.size()));
  EXPECT_EQ(end, tail);
  EXPECT_FALSE(OnDisk(dir_ + "w/van.old"));
}

// Started with standard input, output and error all closed (as some
// launchers do): the files and pipes the program opens must not take those
// numbers, or the console reads its own output back as keys and stops the
// run after a few rows. The run completes as with them open: on the
// sample, and on a log long enough for many rows of console output.
TEST_F(CliSafetyTest, AllStandardDescriptorsClosed) {
  for (const char* source : {"sample", "generated 20M"}) {
    SCOPED_TRACE(source);
    ClearDirectory();
    MakeDir("w");
    const std::string log = dir_ + "w/van.log";
    if (std::string(source) == "sample") {
      PutFile(log, Slurp(kSample));
    } else {
      GenerateLog("20M", log);
    }
    const std::string bytes = Slurp(log);
    ASSERT_GT(bytes.size(), 1000u);
    CliProcess::Setup setup = In("w", {"--no-wait", "van.log"});
    setup.closed_std = true;
    EXPECT_EQ(RunToEnd(setup).status, 0);
    EXPECT_FALSE(OnDisk(log));
    EXPECT_TRUE(Slurp(dir_ + "w/van.old") == bytes) << "backup differs";
    EXPECT_GT(Slurp(dir_ + "w/main.log").size(), 100u);
  }
}

// Names that would have the run destroy its log or write where it cannot:
// each is refused before any output file is written, the log untouched.
TEST_F(CliSafetyTest, RefusedBeforeAnyFileIsWritten) {
  const std::string sample = Slurp(kSample);
  const std::string earlier = "an earlier run's main.log\r\n";
  struct Case {
    const char* what;
    const char* log;                // the session log, in w/
    std::vector<std::string> args;  // before the log's name
    bool dangling_olt_log;          // w/olt.log -> missing/olt.log
  };
  const Case cases[] = {
      {"the log is the UTF-8 copies' temporary",
       "u8/$utf8$.$$$",
       {"--no-wait", "--utf8-dir", "u8"},
       false},
      {"olt.log a dangling link into a missing folder",
       "van.log",
       {"--no-wait"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDirectory();
    MakeDir("w");
    MakeDir("w/u8");
    PutFile(dir_ + "w/" + c.log, sample);
    PutFile(dir_ + "w/main.log", earlier);
    if (c.dangling_olt_log) {
      ASSERT_EQ(::symlink("missing/olt.log", (dir_ + "w/olt.log").c_str()), 0);
    }
    std::vector<std::string> args = c.args;
    args.push_back(c.log);
    Result r = RunToEnd(In("w", args));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("orikan-cli: ", 0), 0u) << r.err;
    EXPECT_TRUE(Slurp(dir_ + "w/" + c.log) == sample) << "the log was changed";
    EXPECT_EQ(Slurp(dir_ + "w/main.log"), earlier);
    EXPECT_FALSE(OnDisk(dir_ + "w/mail.log"));
    EXPECT_FALSE(OnDisk(dir_ + "w/missing"));
    for (const char* other : {"van.old", "u8/$utf8$.old", "oltb.log"})
      EXPECT_FALSE(OnDisk(dir_ + "w/" + other)) << other;
    if (c.dangling_olt_log) {
      struct stat st;
      ASSERT_EQ(::lstat((dir_ + "w/olt.log").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "olt.log is no link any more";
    }
  }
}

}  // namespace
}  // namespace orikan
