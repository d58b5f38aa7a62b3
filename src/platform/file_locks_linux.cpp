// Whole-file locks on Linux: open-file-description locks, which belong to
// the open file, never to the process.
#include "platform/file_locks_posix.h"

#include <errno.h>
#include <fcntl.h>

bool lock_whole_file(int fd, LockKind kind) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::SHARED ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return errno != EAGAIN && errno != EACCES;
  }
}
