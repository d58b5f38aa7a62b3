// Unnamed files on Linux: O_TMPFILE, named with linkat through the
// descriptor's /proc/self/fd entry (which needs no privilege, unlike
// AT_EMPTY_PATH).
#include "platform/unnamed_file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_open_posix.h"

namespace {

// The /proc/self/fd entry of `fd`, the name linkat reaches the file by.
void entry_of(int fd, char (&entry)[64]) { std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd); }

}  // namespace

int make_unnamed_file(int directory, mode_t mode) {
  int fd = open_file_at(directory, ".", O_TMPFILE | O_RDWR, mode);
  if (fd < 0) return -1;
  // Without /proc (a bare chroot) the file could never be named: none is made.
  char entry[64], target[8];
  entry_of(fd, entry);
  if (readlink(entry, target, sizeof target) < 0) {
    close(fd);
    errno = ENOSYS;
    return -1;
  }
  return fd;
}

bool name_unnamed_file(int fd, int directory, const char* name) {
  char entry[64];
  entry_of(fd, entry);
  return linkat(AT_FDCWD, entry, directory, name, AT_SYMLINK_FOLLOW) == 0;
}
