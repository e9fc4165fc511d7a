#include "platform/std_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orikan {

bool OpenClosedStandardDescriptors() {
  bool ok = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free number, which is `fd` itself: every
    // lower one is open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) {
      // Another number only if a lower one was closed meanwhile: move it.
      if (::dup2(opened, fd) != fd) ok = false;
      ::close(opened);
    } else {
      ok = false;
    }
  }
  return ok;
}

}  // namespace orikan
