// Where no file can be made without a name.
#include "platform/unnamed_file_posix.h"

#include <errno.h>

int make_unnamed_file(int, mode_t) {
  errno = ENOSYS;
  return -1;
}

bool name_unnamed_file(int, int, const char*) {
  errno = ENOSYS;
  return false;
}
