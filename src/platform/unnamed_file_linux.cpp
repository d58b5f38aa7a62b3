// Unnamed files on Linux: O_TMPFILE, named with linkat through the
// descriptor's /proc/self/fd entry (which needs no privilege, unlike
// AT_EMPTY_PATH).
#include "platform/unnamed_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_open_posix.h"

int make_unnamed_file(int directory, mode_t mode) {
  return open_file_at(directory, ".", O_TMPFILE | O_RDWR, mode);
}

bool name_unnamed_file(int fd, int directory, const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, link, directory, name, AT_SYMLINK_FOLLOW) == 0;
}
