/* An LD_PRELOAD library that makes exactly one system call fail: the N-th
 * call of one kind (counted over all threads) that touches a file with a
 * given last path component. With a count file it fails nothing and
 * records every call of each kind instead, so a driver knows which N to try.
 *
 *   FAULT_CALL    open | write | fsync | close | rename | unlink
 *   FAULT_NAME    last path component to match, e.g. main.log
 *   FAULT_NTH     which matching call fails (1 = the first)
 *   FAULT_ERRNO   EIO (default), ENOSPC, or a number
 *   FAULT_FIRED_FILE  optional: a line "kind<TAB>name<TAB>N<TAB>errno" is
 *                 appended here when the fault is injected
 *   FAULT_COUNT_FILE  counting mode: one line "kind<TAB>name<TAB>path" is
 *                 appended per call and file touched (path: as the program
 *                 gave it, or the descriptor's target for fd calls)
 *
 * Kinds: open covers open, open64, openat, openat64, creat, creat64 and the
 * fortified __open_2 variants; write covers write, pwrite, pwrite64, writev;
 * fsync covers fsync and fdatasync; rename covers rename, renameat,
 * renameat2 (either name matches); unlink covers unlink and unlinkat.
 *
 * A failing open, write, fsync, rename or unlink is not performed. A failing
 * close does release the descriptor, as Linux does when close reports EIO.
 *
 * Everything on the call path is async-signal-safe (signal handlers write
 * to self-pipes): no malloc, no stdio, no locks; the real functions are
 * looked up in the constructor, and only the lookup for a call made before
 * it (by another library's constructor) goes through dlsym on the spot. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum kind { K_OPEN, K_WRITE, K_FSYNC, K_CLOSE, K_RENAME, K_UNLINK, K_NONE };
static const char *const kind_names[] = {"open",  "write",  "fsync",
                                         "close", "rename", "unlink"};

typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*open2_fn)(const char *, int);
typedef int (*openat2_fn)(int, const char *, int);
typedef int (*creat_fn)(const char *, mode_t);
typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef ssize_t (*pwrite_fn)(int, const void *, size_t, off_t);
typedef ssize_t (*writev_fn)(int, const struct iovec *, int);
typedef int (*fd_fn)(int);
typedef int (*rename_fn)(const char *, const char *);
typedef int (*renameat_fn)(int, const char *, int, const char *);
typedef int (*renameat2_fn)(int, const char *, int, const char *, unsigned);
typedef int (*unlink_fn)(const char *);
typedef int (*unlinkat_fn)(int, const char *, int);

static struct {
  open_fn open, open64;
  openat_fn openat, openat64;
  open2_fn open_2, open64_2;
  openat2_fn openat_2, openat64_2;
  creat_fn creat, creat64;
  write_fn write;
  pwrite_fn pwrite, pwrite64;
  writev_fn writev;
  fd_fn fsync, fdatasync, close;
  rename_fn rename;
  renameat_fn renameat;
  renameat2_fn renameat2;
  unlink_fn unlink;
  unlinkat_fn unlinkat;
} real;

/* The configuration, read once in the constructor. */
static enum kind fault_kind = K_NONE;
static char fault_name[256];
static long fault_nth;
static int fault_errno = EIO;
static int count_fd = -1;
static char fired_file[4096];
static atomic_long matches;

/* The real function behind `field`, looked up on first use (copied
 * bytewise: the slot holds a function pointer, not a void *). */
static void *lookup(void *slot, const char *sym) {
  void *p;
  memcpy(&p, slot, sizeof(p));
  if (p == NULL) {
    p = dlsym(RTLD_NEXT, sym);
    memcpy(slot, &p, sizeof(p));
  }
  return p;
}
_Static_assert(sizeof(open_fn) == sizeof(void *), "function pointer size");
#define REAL(field, sym) ((__typeof__(real.field))lookup(&real.field, sym))

/* ---- async-signal-safe helpers ---- */

static size_t str_len(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

/* The last path component of `path` (the text after the last '/'). */
static const char *last_component(const char *path) {
  const char *last = path;
  for (const char *p = path; *p != '\0'; ++p)
    if (*p == '/' && p[1] != '\0') last = p + 1;
  return last;
}

/* "/proc/self/fd/<fd>" into buf. */
static void fd_link_path(int fd, char *buf) {
  static const char prefix[] = "/proc/self/fd/";
  memcpy(buf, prefix, sizeof(prefix) - 1);
  char digits[16];
  int n = 0;
  unsigned v = (unsigned)fd;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char *out = buf + sizeof(prefix) - 1;
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

/* The path the descriptor is open on, without the " (deleted)" the kernel
 * adds once its name is gone; "" for a pipe, socket or bad descriptor. */
static void fd_target(int fd, char *out, size_t size) {
  char link[32];
  out[0] = '\0';
  if (fd < 0) return;
  fd_link_path(fd, link);
  const ssize_t n = readlink(link, out, size - 1);
  if (n <= 0 || out[0] != '/') {
    out[0] = '\0';
    return;
  }
  out[n] = '\0';
  static const char deleted[] = " (deleted)";
  const size_t dl = sizeof(deleted) - 1;
  if ((size_t)n > dl && memcmp(out + n - dl, deleted, dl) == 0)
    out[n - dl] = '\0';
}

/* The name a path-based call touches: its last component, trailing "/"
 * and "/." dropped ("u8/" and "u8/." name u8), except that "." itself names
 * the directory, found through the directory descriptor or the working
 * directory, so that an open of "." and a later fsync of its descriptor
 * carry the same name. The name is put in buf. */
static const char *path_name(int dirfd, const char *path, char *buf,
                             size_t size) {
  if (path == NULL || path[0] == '\0') return "";
  size_t len = str_len(path);
  for (;;) {
    if (len > 1 && path[len - 1] == '/') {
      --len;
    } else if (len > 2 && path[len - 1] == '.' && path[len - 2] == '/') {
      len -= 2;
    } else {
      break;
    }
  }
  if (len == 1 && path[0] == '.') {
    buf[0] = '\0';
    if (dirfd == AT_FDCWD) {
      const ssize_t n = readlink("/proc/self/cwd", buf, size - 1);
      buf[n > 0 ? n : 0] = '\0';
    } else {
      fd_target(dirfd, buf, size);
    }
    if (buf[0] == '\0') return ".";
    return last_component(buf);
  }
  size_t start = len;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start == len) start = 0; /* the root, "/" */
  size_t n = len - start;
  if (n >= size) n = size - 1;
  memcpy(buf, path + start, n);
  buf[n] = '\0';
  return buf;
}

static void append_line(int fd, const char *const *parts, int count) {
  char line[8192];
  size_t len = 0;
  for (int i = 0; i < count; ++i) {
    const size_t n = str_len(parts[i]);
    if (len + n + 2 > sizeof(line)) return;
    memcpy(line + len, parts[i], n);
    len += n;
    line[len++] = i + 1 < count ? '\t' : '\n';
  }
  /* One write with O_APPEND: lines from several threads never interleave. */
  (void)REAL(write, "write")(fd, line, len);
}

static void record(enum kind k, const char *name, const char *path) {
  if (count_fd < 0 || name[0] == '\0') return;
  const char *parts[] = {kind_names[k], name, path};
  append_line(count_fd, parts, 3);
}

static void format_long(long v, char *buf) {
  char digits[24];
  int n = 0;
  unsigned long u = v < 0 ? (unsigned long)-v : (unsigned long)v;
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *buf++ = '-';
  while (n > 0) *buf++ = digits[--n];
  *buf = '\0';
}

static void note_fired(enum kind k, const char *name, long nth) {
  if (fired_file[0] == '\0') return;
  const int fd = REAL(open, "open")(fired_file,
                                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                                    0644);
  if (fd < 0) return;
  char n[24], e[24];
  format_long(nth, n);
  format_long(fault_errno, e);
  const char *parts[] = {kind_names[k], name, n, e};
  append_line(fd, parts, 4);
  REAL(close, "close")(fd);
}

/* Counts a call of kind `k` touching `name` (and `name2`, for a rename);
 * true when this is the call that must fail. */
static int should_fail(enum kind k, const char *name, const char *path,
                       const char *name2, const char *path2) {
  const int saved = errno;
  record(k, name, path);
  if (name2 != NULL && strcmp(name2, name) != 0) record(k, name2, path2);
  int fail = 0;
  if (k == fault_kind &&
      (strcmp(name, fault_name) == 0 ||
       (name2 != NULL && strcmp(name2, fault_name) == 0))) {
    const long n = atomic_fetch_add(&matches, 1) + 1;
    if (n == fault_nth) {
      fail = 1;
      note_fired(k, fault_name, n);
    }
  }
  errno = saved;
  return fail;
}

static int fd_should_fail(enum kind k, int fd) {
  if (fault_kind != k && count_fd < 0) return 0;
  char target[4096];
  const int saved = errno;
  fd_target(fd, target, sizeof(target));
  errno = saved;
  if (target[0] == '\0') return 0;
  return should_fail(k, last_component(target), target, NULL, NULL);
}

static int path_should_fail(enum kind k, int dirfd, const char *path) {
  if (fault_kind != k && count_fd < 0) return 0;
  char buf[4096];
  const int saved = errno;
  const char *name = path_name(dirfd, path, buf, sizeof(buf));
  errno = saved;
  return should_fail(k, name, path != NULL ? path : "", NULL, NULL);
}

static int rename_should_fail(int olddirfd, const char *oldpath, int newdirfd,
                              const char *newpath) {
  if (fault_kind != K_RENAME && count_fd < 0) return 0;
  char b1[4096], b2[4096];
  const int saved = errno;
  const char *n1 = path_name(olddirfd, oldpath, b1, sizeof(b1));
  const char *n2 = path_name(newdirfd, newpath, b2, sizeof(b2));
  errno = saved;
  return should_fail(K_RENAME, n1, oldpath != NULL ? oldpath : "", n2,
                     newpath != NULL ? newpath : "");
}

static int fail_with_errno(void) {
  errno = fault_errno;
  return -1;
}

/* ---- setup ---- */

static int parse_errno(const char *s) {
  if (s == NULL || *s == '\0' || strcmp(s, "EIO") == 0) return EIO;
  if (strcmp(s, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(s, "EDQUOT") == 0) return EDQUOT;
  if (strcmp(s, "EACCES") == 0) return EACCES;
  if (strcmp(s, "EMFILE") == 0) return EMFILE;
  if (strcmp(s, "ENOMEM") == 0) return ENOMEM;
  if (strcmp(s, "EROFS") == 0) return EROFS;
  const int v = atoi(s);
  return v > 0 ? v : EIO;
}

__attribute__((constructor)) static void fault_setup(void) {
  REAL(open, "open");
  REAL(open64, "open64");
  REAL(openat, "openat");
  REAL(openat64, "openat64");
  REAL(open_2, "__open_2");
  REAL(open64_2, "__open64_2");
  REAL(openat_2, "__openat_2");
  REAL(openat64_2, "__openat64_2");
  REAL(creat, "creat");
  REAL(creat64, "creat64");
  REAL(write, "write");
  REAL(pwrite, "pwrite");
  REAL(pwrite64, "pwrite64");
  REAL(writev, "writev");
  REAL(fsync, "fsync");
  REAL(fdatasync, "fdatasync");
  REAL(close, "close");
  REAL(rename, "rename");
  REAL(renameat, "renameat");
  REAL(renameat2, "renameat2");
  REAL(unlink, "unlink");
  REAL(unlinkat, "unlinkat");

  const char *count = getenv("FAULT_COUNT_FILE");
  if (count != NULL && *count != '\0') {
    count_fd = REAL(open, "open")(count,
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                                  0644);
    /* Keep the descriptor out of the program's low numbers. */
    if (count_fd >= 0 && count_fd < 900) {
      const int high = fcntl(count_fd, F_DUPFD_CLOEXEC, 900);
      if (high >= 0) {
        REAL(close, "close")(count_fd);
        count_fd = high;
      }
    }
    return; /* counting mode injects nothing */
  }
  const char *call = getenv("FAULT_CALL");
  const char *name = getenv("FAULT_NAME");
  const char *nth = getenv("FAULT_NTH");
  if (call == NULL || name == NULL) return;
  for (int k = 0; k < K_NONE; ++k)
    if (strcmp(call, kind_names[k]) == 0) fault_kind = (enum kind)k;
  if (fault_kind == K_NONE || str_len(name) >= sizeof(fault_name)) {
    fault_kind = K_NONE;
    return;
  }
  memcpy(fault_name, name, str_len(name) + 1);
  fault_nth = nth != NULL ? atol(nth) : 1;
  fault_errno = parse_errno(getenv("FAULT_ERRNO"));
  const char *fired = getenv("FAULT_FIRED_FILE");
  if (fired != NULL && str_len(fired) < sizeof(fired_file))
    memcpy(fired_file, fired, str_len(fired) + 1);
}

/* ---- open ---- */

static int needs_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(open, "open")(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(open64, "open64")(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (path_should_fail(K_OPEN, dirfd, path)) return fail_with_errno();
  return REAL(openat, "openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (path_should_fail(K_OPEN, dirfd, path)) return fail_with_errno();
  return REAL(openat64, "openat64")(dirfd, path, flags, mode);
}

int __open_2(const char *path, int flags) {
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(open_2, "__open_2")(path, flags);
}

int __open64_2(const char *path, int flags) {
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(open64_2, "__open64_2")(path, flags);
}

int __openat_2(int dirfd, const char *path, int flags) {
  if (path_should_fail(K_OPEN, dirfd, path)) return fail_with_errno();
  return REAL(openat_2, "__openat_2")(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags) {
  if (path_should_fail(K_OPEN, dirfd, path)) return fail_with_errno();
  return REAL(openat64_2, "__openat64_2")(dirfd, path, flags);
}

int creat(const char *path, mode_t mode) {
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(creat, "creat")(path, mode);
}

int creat64(const char *path, mode_t mode) {
  if (path_should_fail(K_OPEN, AT_FDCWD, path)) return fail_with_errno();
  return REAL(creat64, "creat64")(path, mode);
}

/* ---- write ---- */

ssize_t write(int fd, const void *buf, size_t n) {
  if (fd_should_fail(K_WRITE, fd)) return fail_with_errno();
  return REAL(write, "write")(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset) {
  if (fd_should_fail(K_WRITE, fd)) return fail_with_errno();
  return REAL(pwrite, "pwrite")(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off_t offset) {
  if (fd_should_fail(K_WRITE, fd)) return fail_with_errno();
  return REAL(pwrite64, "pwrite64")(fd, buf, n, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int count) {
  if (fd_should_fail(K_WRITE, fd)) return fail_with_errno();
  return REAL(writev, "writev")(fd, iov, count);
}

/* ---- fsync, close ---- */

int fsync(int fd) {
  if (fd_should_fail(K_FSYNC, fd)) return fail_with_errno();
  return REAL(fsync, "fsync")(fd);
}

int fdatasync(int fd) {
  if (fd_should_fail(K_FSYNC, fd)) return fail_with_errno();
  return REAL(fdatasync, "fdatasync")(fd);
}

int close(int fd) {
  if (fd == count_fd && fd >= 0) return 0; /* the count file stays open */
  const int fail = fd_should_fail(K_CLOSE, fd);
  const int r = REAL(close, "close")(fd);
  if (fail) return fail_with_errno();
  return r;
}

/* ---- rename, unlink ---- */

int rename(const char *from, const char *to) {
  if (rename_should_fail(AT_FDCWD, from, AT_FDCWD, to)) return fail_with_errno();
  return REAL(rename, "rename")(from, to);
}

int renameat(int fromdir, const char *from, int todir, const char *to) {
  if (rename_should_fail(fromdir, from, todir, to)) return fail_with_errno();
  return REAL(renameat, "renameat")(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char *from, int todir, const char *to,
              unsigned flags) {
  if (rename_should_fail(fromdir, from, todir, to)) return fail_with_errno();
  if (REAL(renameat2, "renameat2") == NULL)
    return (int)syscall(SYS_renameat2, fromdir, from, todir, to, flags);
  return real.renameat2(fromdir, from, todir, to, flags);
}

int unlink(const char *path) {
  if (path_should_fail(K_UNLINK, AT_FDCWD, path)) return fail_with_errno();
  return REAL(unlink, "unlink")(path);
}

int unlinkat(int dirfd, const char *path, int flags) {
  if (path_should_fail(K_UNLINK, dirfd, path)) return fail_with_errno();
  return REAL(unlinkat, "unlinkat")(dirfd, path, flags);
}
