// Whole-file locks where there are no open-file-description locks (macOS,
// the BSDs): flock, whose locks belong to the open file. fcntl's
// per-process locks would all go with the first close of any descriptor.
#include "platform/file_locks_posix.h"

#include <errno.h>
#include <sys/file.h>

bool lock_whole_file(int fd, LockKind kind) {
  for (;;) {
    if (flock(fd, (kind == LockKind::SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK && errno != EAGAIN;
  }
}
