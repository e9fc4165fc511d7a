/* Makes the system calls named on its command line, in the current
 * directory, and prints one line per call: the operation and "ok" or the
 * errno's name. preload_test.sh runs it under fault_preload.so.
 *
 *   fault_probe OP [ARG...] [OP [ARG...]]...
 *
 * OPs: open F, open64 F, openat F, creat F, opendir D (an open of a
 * directory, kept as D), write F, pwrite F, writev F, fsync F, fdatasync F,
 * close F, rename A B, renameat A B, renameat2 A B, unlink F, unlinkat F,
 * mkdir D, exists F, size F, and threads T K F: T threads each open and
 * close F K times (prints how many of the opens failed). An open keeps
 * its descriptor under F for the calls after it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_FILES 64

static struct {
  const char *name;
  int fd;
} files[MAX_FILES];
static int nfiles;

static int fd_of(const char *name) {
  for (int i = nfiles - 1; i >= 0; --i)
    if (strcmp(files[i].name, name) == 0) return files[i].fd;
  return -1;
}

static void keep(const char *name, int fd) {
  if (fd >= 0 && nfiles < MAX_FILES) {
    files[nfiles].name = name;
    files[nfiles].fd = fd;
    ++nfiles;
  }
}

static const char *err_name(int e) {
  switch (e) {
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EBADF: return "EBADF";
    case ENOENT: return "ENOENT";
    case EEXIST: return "EEXIST";
    case EACCES: return "EACCES";
    default: return "other";
  }
}

static void report(const char *op, const char *arg, long r) {
  printf("%s %s %s\n", op, arg, r < 0 ? err_name(errno) : "ok");
}

struct thread_arg {
  const char *name;
  int rounds;
  int failures;
};

static void *open_close_loop(void *p) {
  struct thread_arg *a = p;
  for (int i = 0; i < a->rounds; ++i) {
    const int fd = open(a->name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      ++a->failures;
    else
      close(fd);
  }
  return NULL;
}

static void run_threads(int count, int rounds, const char *name) {
  pthread_t t[64];
  struct thread_arg args[64];
  if (count > 64) count = 64;
  for (int i = 0; i < count; ++i) {
    args[i].name = name;
    args[i].rounds = rounds;
    args[i].failures = 0;
    pthread_create(&t[i], NULL, open_close_loop, &args[i]);
  }
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    pthread_join(t[i], NULL);
    failures += args[i].failures;
  }
  printf("threads %s failed %d\n", name, failures);
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  int i = 1;
  while (i < argc) {
    const char *op = argv[i++];
    const char *a = i < argc ? argv[i] : "";
    const char *b = i + 1 < argc ? argv[i + 1] : "";
    int used = 1;
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    long r;
    if (strcmp(op, "open") == 0) {
      r = open(a, flags, 0644);
      keep(a, (int)r);
    } else if (strcmp(op, "open64") == 0) {
      r = open64(a, flags, 0644);
      keep(a, (int)r);
    } else if (strcmp(op, "openat") == 0) {
      r = openat(AT_FDCWD, a, flags, 0644);
      keep(a, (int)r);
    } else if (strcmp(op, "creat") == 0) {
      r = creat(a, 0644);
      keep(a, (int)r);
    } else if (strcmp(op, "opendir") == 0) {
      r = open(a, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      keep(a, (int)r);
    } else if (strcmp(op, "mkdir") == 0) {
      r = mkdir(a, 0755);
    } else if (strcmp(op, "write") == 0) {
      r = write(fd_of(a), "w", 1);
    } else if (strcmp(op, "pwrite") == 0) {
      r = pwrite(fd_of(a), "p", 1, 0);
    } else if (strcmp(op, "writev") == 0) {
      struct iovec v = {"v", 1};
      r = writev(fd_of(a), &v, 1);
    } else if (strcmp(op, "fsync") == 0) {
      r = fsync(fd_of(a));
    } else if (strcmp(op, "fdatasync") == 0) {
      r = fdatasync(fd_of(a));
    } else if (strcmp(op, "close") == 0) {
      r = close(fd_of(a));
    } else if (strcmp(op, "rename") == 0) {
      r = rename(a, b);
      used = 2;
    } else if (strcmp(op, "renameat") == 0) {
      r = renameat(AT_FDCWD, a, AT_FDCWD, b);
      used = 2;
    } else if (strcmp(op, "renameat2") == 0) {
      r = renameat2(AT_FDCWD, a, AT_FDCWD, b, 0);
      used = 2;
    } else if (strcmp(op, "unlink") == 0) {
      r = unlink(a);
    } else if (strcmp(op, "unlinkat") == 0) {
      r = unlinkat(AT_FDCWD, a, 0);
    } else if (strcmp(op, "exists") == 0) {
      struct stat st;
      printf("exists %s %s\n", a, lstat(a, &st) == 0 ? "yes" : "no");
      i += 1;
      continue;
    } else if (strcmp(op, "size") == 0) {
      struct stat st;
      if (lstat(a, &st) == 0)
        printf("size %s %lld\n", a, (long long)st.st_size);
      else
        printf("size %s none\n", a);
      i += 1;
      continue;
    } else if (strcmp(op, "threads") == 0 && i + 2 < argc) {
      run_threads(atoi(argv[i]), atoi(argv[i + 1]), argv[i + 2]);
      i += 3;
      continue;
    } else {
      fprintf(stderr, "fault_probe: unknown operation %s\n", op);
      return 2;
    }
    char both[512];
    snprintf(both, sizeof(both), "%s %s", a, b);
    report(op, used == 2 ? both : a, r);
    i += used;
  }
  return 0;
}
