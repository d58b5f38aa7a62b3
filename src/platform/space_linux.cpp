// Room reserved with fallocate, keeping the file's size.
#include "platform/space_posix.h"

#include <errno.h>
#include <fcntl.h>

#include "platform/not_supported_posix.h"

Reservation reserve_space(int fd, off_t size) {
  for (;;) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return Reservation::RESERVED;
    if (errno != EINTR) break;
  }
  // EINVAL too: not for this file system's files.
  return is_not_supported_here(errno) ? Reservation::NOT_HERE : Reservation::FAILED;
}
