// io_floor: the I/O floor of a whole run, for bench/run_bench.sh. Reads
// READ_BYTES from the log (the log again and again from its start, through
// a 64 KiB buffer, finding each line's CR with memchr) and writes
// WRITE_BYTES to OUT in 64 KiB writes, then syncs OUT and removes it: what
// a run costs with no recognition at all.
//
//   io_floor LOG READ_BYTES WRITE_BYTES OUT
//
// Prints the number of lines seen, so the reads cannot be optimised away.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: io_floor LOG READ_BYTES WRITE_BYTES OUT\n");
    return 2;
  }
  const long long read_bytes = std::atoll(argv[2]);
  const long long write_bytes = std::atoll(argv[3]);
  std::vector<char> buf(64 * 1024);
  long long lines = 0;
  long long left = read_bytes;
  while (left > 0) {
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(argv[1]);
      return 1;
    }
    bool any = false;
    while (left > 0) {
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      any = true;
      const char* p = buf.data();
      const char* end = p + n;
      while (const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(cr) + 1;
      }
      left -= n;
    }
    ::close(fd);
    if (!any) break;  // an empty log: nothing more to read
  }
  const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[4]);
    return 1;
  }
  std::memset(buf.data(), 'x', buf.size());
  for (long long w = write_bytes; w > 0;) {
    const size_t n = w < static_cast<long long>(buf.size())
                         ? static_cast<size_t>(w)
                         : buf.size();
    const ssize_t r = ::write(out, buf.data(), n);
    if (r <= 0) {
      std::perror(argv[4]);
      return 1;
    }
    w -= r;
  }
  if (::fsync(out) != 0 || ::close(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  ::unlink(argv[4]);
  std::printf("%lld\n", lines);
  return 0;
}
