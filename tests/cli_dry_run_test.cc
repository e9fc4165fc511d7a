// orikan-cli --dry-run: over several logs and option sets, the folder is
// the same afterwards (every name, size, time stamp and byte), the table
// tells exactly what the real run then adds, the exit status and message
// of a stop are the real run's, and strace sees no write, rename or delete
// of a named file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/run_fixture.h"
#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

namespace fs = std::filesystem;

const char* const kSample = ORIKAN_TEST_DATA "/../../examples/van.log";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A golden case's UTF-8 text file as the CP932 file it stands for (see
// tests/data/README.md): each line converted, "\xNN" a raw byte, "\\" a
// backslash, every line ended by CR LF.
std::string CaseFileBytes(const std::string& path) {
  std::string out;
  for (const std::string& line : SplitLines(Slurp(path))) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\\\") == 0) {
        text += '\\';
        ++i;
      } else if (line.compare(i, 2, "\\x") == 0 && i + 3 < line.size() &&
                 std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                 std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
        out += testing::Sjis(text);
        text.clear();
        out += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        text += line[i];
      }
    }
    out += testing::Sjis(text) + "\r\n";
  }
  return out;
}

// One entry of a folder tree: a file with its bytes, or a directory.
struct Node {
  bool dir = false;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  std::string bytes;
  bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>;  // by path below the root

Tree TreeOf(const std::string& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    const std::string path = e.path().string();
    if (::lstat(path.c_str(), &st) != 0) continue;
    Node node;
    node.dir = S_ISDIR(st.st_mode);
    node.mtime_ns =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (!node.dir) {
      node.size = st.st_size;
      node.bytes = Slurp(path);
    }
    tree[fs::relative(e.path(), root).string()] = node;
  }
  struct stat st;
  if (::stat(root.c_str(), &st) == 0)
    tree["."].mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         st.st_mtim.tv_nsec;
  return tree;
}

void ExpectSameTree(const Tree& before, const Tree& after,
                    const std::string& what) {
  for (const auto& [path, node] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      ADD_FAILURE() << what << ": " << path << " is gone";
      continue;
    }
    EXPECT_EQ(it->second.dir, node.dir) << what << ": " << path;
    EXPECT_EQ(it->second.size, node.size) << what << ": " << path;
    EXPECT_EQ(it->second.mtime_ns, node.mtime_ns) << what << ": " << path;
    EXPECT_TRUE(it->second.bytes == node.bytes)
        << what << ": " << path << " changed";
  }
  for (const auto& [path, node] : after) {
    EXPECT_EQ(before.count(path), 1u) << what << ": " << path << " was made";
  }
}

// One row of a dry run's table.
struct Row {
  bool existed = false;
  int64_t lines = -1, bytes = -1;
  std::string path;
  enum { kAdd, kAfresh, kDeleted, kRenamed } kind = kAdd;
  std::string from;
};
using Table = std::vector<Row>;

int64_t Count(const std::string& text) {
  return text == "-" ? -1 : std::stoll(text);
}

// Every table in the console's text (a pipe gets each row as a line).
std::vector<Table> ParseTables(const std::string& out) {
  std::vector<Table> tables;
  bool in_table = false;
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind("･ dry run:", 0) == 0) {
      tables.emplace_back();
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (line.rfind("･", 0) == 0) {
      in_table = false;
      continue;
    }
    if (line.rfind("  既存", 0) == 0 || line.find("(書き込むファイル") !=
                                           std::string::npos)
      continue;
    std::istringstream in(line);
    std::string existed, lines, bytes, word;
    Row row;
    in >> existed >> lines >> bytes >> row.path;
    EXPECT_TRUE(existed == "あり" || existed == "なし") << line;
    row.existed = existed == "あり";
    row.lines = Count(lines);
    row.bytes = Count(bytes);
    while (in >> word) {
      if (word == "(作り直し)") row.kind = Row::kAfresh;
      if (word == "(削除)") row.kind = Row::kDeleted;
      if (word == "←") {
        row.kind = Row::kRenamed;
        in >> row.from;
      }
    }
    tables.back().push_back(row);
  }
  return tables;
}

// The line ends in `text`: CR LF pairs, or LF in a text without CR LF (a
// UTF-8 copy).
int64_t LineEnds(const std::string& text) {
  int64_t crlf = 0, lf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lf;
    if (i > 0 && text[i - 1] == '\r') ++crlf;
  }
  return crlf > 0 ? crlf : lf;
}

struct Result {
  int status = -1;
  std::string out, err;
};

class CliDryRunTest : public testing::RunFixture {
 protected:
  std::string Work() const { return dir_ + "w"; }

  // orikan-cli in the work folder, output to files outside it.
  Result Cli(const std::string& args, const std::string& wrapper = "") {
    ::mkdir(Work().c_str(), 0755);
    const std::string cmd = "cd '" + Work() + "' && XDG_CONFIG_HOME='" + dir_ +
                            "cfg' " + wrapper + " '" ORIKAN_CLI "' " + args +
                            " </dev/null >'" + dir_ + "out.txt' 2>'" + dir_ +
                            "err.txt'";
    const int st = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir_ + "out.txt");
    r.err = Slurp(dir_ + "err.txt");
    return r;
  }

  // A file in the work folder; a log gets a fixed time stamp.
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(Work() + "/" + name).parent_path());
    const std::string path = Work() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // A golden case's log as `name`, and its earlier files beside it.
  void PutCase(const std::string& dir, const std::string& name) {
    const fs::path root = fs::path(ORIKAN_TEST_DATA) / dir;
    for (const auto& e : fs::directory_iterator(root)) {
      const std::string f = e.path().filename().string();
      if (f.rfind("file_", 0) == 0)
        Put(f.substr(5, f.size() - 9), CaseFileBytes(e.path().string()));
    }
    Put(name, CaseFileBytes((root / "input.txt").string()));
  }

  // A generated log with forum visits and long lines.
  void PutGenerated(const std::string& name, const std::string& size,
                    int seed) {
    const std::string path = Work() + "/" + name;
    ::mkdir(Work().c_str(), 0755);
    const std::string cmd = "'" ORIKAN_GEN_LOG "' --size " + size +
                            " --forums 8 --long-every 700 --seed " +
                            std::to_string(seed) + " '" + path + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    struct timespec times[2] = {{812930700, 0}, {812930700, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // What DryThenReal runs orikan-cli under (a command such as taskset);
  // empty: nothing.
  std::string wrapper_;

  // The dry run of `args`, then the real one: the dry run changed nothing,
  // ended as the real run did, and its tables (one per log) tell what the
  // real run changed, file by file. `logs`: how many logs the call names.
  void DryThenReal(const std::string& args, size_t logs) {
    SCOPED_TRACE(args);
    const Tree before = TreeOf(Work());
    const Result dry = Cli("--dry-run " + args, wrapper_);
    ExpectSameTree(before, TreeOf(Work()), "after the dry run");
    const std::vector<Table> tables = ParseTables(dry.out);

    const Result real = Cli(args, wrapper_);
    EXPECT_EQ(dry.status, real.status) << dry.out << dry.err << real.err;
    EXPECT_EQ(dry.err, real.err);
    const Tree after = TreeOf(Work());
    if (real.status != 0) {
      EXPECT_TRUE(tables.empty()) << dry.out;
      return;
    }
    ASSERT_EQ(tables.size(), logs) << dry.out;

    // The files as the tables say they become, run after run: existence,
    // size, and the parts whose line ends each row counted.
    struct Part {
      int64_t start, size, lines;
    };
    struct Expect {
      bool exists = false;
      int64_t size = 0;
      std::vector<Part> parts;
      std::string renamed_from;  // a file of `before` it holds whole
    };
    std::map<std::string, Expect> state;
    auto current = [&](const std::string& path) -> Expect& {
      if (!state.count(path)) {
        Expect e;
        const auto it = before.find(path);
        e.exists = it != before.end() && !it->second.dir;
        e.size = e.exists ? it->second.size : 0;
        state[path] = e;
      }
      return state[path];
    };
    // A row names a file as the run did: relative, or under the work
    // folder's absolute name.
    auto relative = [&](std::string path) {
      if (path.rfind(Work() + "/", 0) == 0) path.erase(0, Work().size() + 1);
      while (path.rfind("./", 0) == 0) path.erase(0, 2);
      return path;
    };
    for (Table table : tables) {
      for (Row& row : table) {
        row.path = relative(row.path);
        if (!row.from.empty()) row.from = relative(row.from);
        SCOPED_TRACE(row.path);
        Expect& e = current(row.path);
        EXPECT_EQ(row.existed, e.exists);
        switch (row.kind) {
          case Row::kAdd:
            if (!row.existed) {
              e.parts.clear();
              e.size = 0;
            }
            e.parts.push_back({e.size, row.bytes, row.lines});
            e.size += row.bytes;
            e.exists = true;
            e.renamed_from.clear();
            break;
          case Row::kAfresh:
            e = Expect{true, row.bytes, {{0, row.bytes, row.lines}}, {}};
            break;
          case Row::kDeleted:
            e = Expect{};
            break;
          case Row::kRenamed: {
            Expect moved = current(row.from);
            EXPECT_TRUE(moved.exists) << row.from;
            state[row.from] = Expect{};
            if (before.count(row.from) && moved.parts.empty())
              moved.renamed_from = row.from;
            state[row.path] = moved;
            break;
          }
        }
      }
    }
    for (const auto& [path, e] : state) {
      SCOPED_TRACE(path);
      const auto it = after.find(path);
      ASSERT_EQ(it != after.end(), e.exists);
      if (!e.exists) continue;
      EXPECT_EQ(it->second.size, e.size);
      for (const Part& part : e.parts) {
        ASSERT_LE(part.start + part.size, it->second.size);
        EXPECT_EQ(LineEnds(it->second.bytes.substr(part.start, part.size)),
                  part.lines)
            << "bytes " << part.start << " to " << part.start + part.size;
      }
      if (!e.renamed_from.empty()) {
        EXPECT_TRUE(it->second.bytes == before.at(e.renamed_from).bytes);
      }
    }
    // Every other file is as it was: the tables left nothing out.
    for (const auto& [path, node] : after) {
      if (node.dir || state.count(path)) continue;
      const auto it = before.find(path);
      ASSERT_NE(it, before.end()) << path << " made, but in no table";
      EXPECT_TRUE(it->second.bytes == node.bytes)
          << path << " changed, but in no table";
    }
    for (const auto& [path, node] : before) {
      if (!node.dir && !state.count(path)) {
        EXPECT_EQ(after.count(path), 1u) << path << " gone, but in no table";
      }
    }
  }
};

// The bundled sample in an empty folder and again over the output of an
// earlier run, with every flag set, today's log and the UTF-8 copies.
TEST_F(CliDryRunTest, SampleLogWithFlagSets) {
  const std::string sample = Slurp(kSample);
  ASSERT_FALSE(sample.empty());
  for (const char* flags : {"000000", "000111", "111111"}) {
    SCOPED_TRACE(flags);
    fs::remove_all(Work());
    Put("van.log", sample);
    DryThenReal(std::string("--no-wait --flags ") + flags + " van.log", 1);
    Put("van.log", sample);  // earlier output in the folder now
    DryThenReal(std::string("--no-wait --flags ") + flags +
                    " -t today.log van.log",
                1);
  }
  fs::create_directories(Work() + "/u8");
  Put("van.log", sample);
  DryThenReal("--no-wait --flags 111111 -t today.log --utf8-dir u8 van.log", 1);
  // One folder under two spellings: the output by its absolute name,
  // today's log and the copies relative.
  Put("van.log", sample);
  DryThenReal("--no-wait --flags 000111 -o '" + Work() +
                  "' -t ./today.log --utf8-dir ./u8/ van.log",
              1);
  // Into another folder (-o), where the earlier output is not.
  Put("van.log", sample);
  fs::create_directories(Work() + "/out");
  DryThenReal("--no-wait --flags 000111 -o out -t out/today.log van.log", 1);
}

// The golden cases with earlier files: a second run appending (an OLT work
// file left by an interrupted run, today's log there already) and every ID
// listing with today's log.
TEST_F(CliDryRunTest, FixturesWithEarlierFiles) {
  const struct {
    const char* dir;
    const char* args;
  } kCases[] = {
      {"e2e/second_run_appending", "--no-wait --flags 000010 -t today.log"},
      {"e2e/today_log_ids", "--no-wait --flags 000111 -t today.log"},
      {"e2e/sig_olt_library", "--no-wait --flags 100000"},
      {"e2e/session_ends_sequential", "--no-wait --flags 001000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dir);
    fs::remove_all(Work());
    PutCase(c.dir, "van.log");
    DryThenReal(std::string(c.args) + " van.log", 1);
  }
}

// A generated log with long lines (the long-line copy and the work made
// ahead on threads), fresh and then over its own earlier output.
TEST_F(CliDryRunTest, GeneratedLogWithLongLines) {
  fs::create_directories(Work() + "/u8");
  PutGenerated("van.log", "3M", 1);
  DryThenReal("--no-wait --flags 111111 -t today.log --utf8-dir u8 van.log", 1);
  PutGenerated("van.log", "2M", 2);
  DryThenReal("--no-wait --flags 000111 -t today.log van.log", 1);
}

// On one processor no work is done ahead: the talk edition, the ID
// listings and the long lines are made at their turn, reading the run's
// work files (olttmp.$$$, olttmp2.$$$) and today's log back from the
// files the dry run keeps.
TEST_F(CliDryRunTest, OneProcessorWithoutWorkAhead) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &set)) ++cpu;
  wrapper_ = "taskset -c " + std::to_string(cpu);
  const std::string sample = Slurp(kSample);
  Put("van.log", sample);
  DryThenReal("--no-wait --flags 111111 -t today.log van.log", 1);
  Put("van.log", sample);
  DryThenReal("--no-wait --flags 001111 -t today.log van.log", 1);
  Put("van.log", sample);
  DryThenReal("--no-wait --flags 000111 -t today.log van.log", 1);
  PutGenerated("big.log", "2M", 5);
  DryThenReal("--no-wait --flags 000111 -t today.log big.log", 1);
}

// Several logs in one call: each log's table tells what its run adds to
// the folder the runs before it left (today's log made by the first and
// added to by the others, the backups, the grown files).
TEST_F(CliDryRunTest, SeveralLogsInOneCall) {
  fs::create_directories(Work() + "/u8");
  Put("a.log", Slurp(kSample));
  PutCase("e2e/second_run_appending", "b.log");
  PutGenerated("c.log", "1M", 3);
  DryThenReal(
      "--no-wait --flags 000111 -t today.log --utf8-dir u8 a.log b.log c.log",
      3);
}

// A stop is the real run's stop: the same exit status and message, and
// nothing changed (a read-only olt.log; a log that is no session log; a
// missing log).
TEST_F(CliDryRunTest, StopsAsTheRealRun) {
  const std::string sample = Slurp(kSample);
  Put("van.log", sample);
  ASSERT_EQ(Cli("--no-wait van.log").status, 0);
  Put("van.log", sample);
  ASSERT_EQ(::chmod((Work() + "/olt.log").c_str(), 0444), 0);
  DryThenReal("--no-wait van.log", 1);
  ASSERT_EQ(::chmod((Work() + "/olt.log").c_str(), 0644), 0);
  Put("elf.log", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(200, 'x'));
  DryThenReal("--no-wait elf.log", 1);
  DryThenReal("--no-wait missing.log", 1);
}

// Under strace (every file and descriptor call of every thread): no open
// for writing, creating or emptying of a named file, no rename, delete,
// link, directory, mode or time change, no sync, and writes only to files
// without a name or to standard output and error.
TEST_F(CliDryRunTest, StraceSeesNoWriteToANamedFile) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
      << "strace is not installed (tools/setup.sh installs it)";
  const std::string sample = Slurp(kSample);
  fs::create_directories(Work() + "/u8");
  Put("van.log", sample);
  ASSERT_EQ(Cli("--no-wait --flags 111111 -t today.log --utf8-dir u8 van.log")
                .status,
            0);
  Put("van.log", sample);
  PutGenerated("big.log", "2M", 4);
  const Tree before = TreeOf(Work());
  const std::string trace = dir_ + "trace.txt";
  const Result r = Cli(
      "--dry-run --no-wait --flags 111111 -t today.log --utf8-dir u8 van.log "
      "big.log",
      // A leak check at the end (a sanitizer build) cannot stop the
      // threads of a traced process: it is left out here.
      "ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -e trace=file,desc -o '" +
          trace + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ExpectSameTree(before, TreeOf(Work()), "after the dry run under strace");

  // Calls cut by another thread's come in two pieces: joined per thread.
  std::map<std::string, std::string> pending;
  std::vector<std::string> calls;
  const std::regex unfinished(R"(^(\d+) +(.*) <unfinished \.\.\.>$)");
  const std::regex resumed(R"(^(\d+) +<\.\.\. \w+ resumed>(.*)$)");
  const std::regex plain(R"(^(\d+) +(.*)$)");
  std::smatch m;
  for (const std::string& line : SplitLines(Slurp(trace))) {
    if (std::regex_match(line, m, unfinished)) {
      pending[m[1]] = m[2];
    } else if (std::regex_match(line, m, resumed)) {
      calls.push_back(pending[m[1]] + std::string(m[2]));
      pending.erase(m[1]);
    } else if (std::regex_match(line, m, plain)) {
      calls.push_back(m[2]);
    }
  }
  ASSERT_GT(calls.size(), 100u);

  const std::set<std::string> kForbidden = {
      "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
      "mkdir", "mkdirat", "truncate", "ftruncate", "link", "linkat",
      "symlink", "symlinkat", "chmod", "fchmod", "fchmodat", "chown",
      "fchown", "lchown", "fchownat", "utime", "utimes", "utimensat",
      "futimesat", "mknod", "mknodat", "creat", "fsync", "fdatasync",
      "sync_file_range", "syncfs", "fallocate"};
  const std::set<std::string> kWrites = {
      "write", "pwrite64", "writev", "pwritev", "pwritev2", "sendfile",
      "copy_file_range", "splice"};
  const std::regex call(R"(^(\w+)\((.*)$)");
  int opens = 0, writes = 0;
  for (const std::string& c : calls) {
    if (!std::regex_match(c, m, call)) continue;
    const std::string name = m[1];
    const std::string args = m[2];
    // ThreadSanitizer's runtime makes and removes a scratch file of its
    // own at the start; no call of the program's names it.
    if (args.find("/tsan.rodata.") != std::string::npos) continue;
    EXPECT_EQ(kForbidden.count(name), 0u) << c;
    if (name == "open" || name == "openat" || name == "openat2") {
      ++opens;
      const bool writing = args.find("O_WRONLY") != std::string::npos ||
                           args.find("O_RDWR") != std::string::npos ||
                           args.find("O_CREAT") != std::string::npos ||
                           args.find("O_TRUNC") != std::string::npos;
      const bool nameless = args.find("O_TMPFILE") != std::string::npos;
      const bool terminal = args.find("\"/dev/tty") != std::string::npos ||
                            args.find("\"/dev/pts/") != std::string::npos;
      EXPECT_TRUE(!writing || nameless || terminal) << c;
    }
    if (kWrites.count(name)) {
      ++writes;
      // The descriptor as strace -y names it: "N<what it is>".
      const std::string fd = args.substr(0, args.find(','));
      const bool standard = fd.rfind("1<", 0) == 0 || fd.rfind("2<", 0) == 0;
      const bool nameless = fd.find("(deleted)") != std::string::npos ||
                            fd.find("<memfd:") != std::string::npos ||
                            fd.find("<pipe:") != std::string::npos ||
                            fd.find("<anon_inode:") != std::string::npos;
      const bool terminal = fd.find("</dev/pts/") != std::string::npos ||
                            fd.find("</dev/tty") != std::string::npos;
      EXPECT_TRUE(standard || nameless || terminal) << c;
    }
  }
  EXPECT_GT(opens, 10);
  EXPECT_GT(writes, 10);
}

}  // namespace
}  // namespace orikan
