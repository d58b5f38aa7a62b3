#include "platform/file_open_posix.h"

#include <errno.h>

namespace {

// Opens a directory only to search it and to name files in it.
#ifdef O_PATH
constexpr int SEARCH_ONLY = O_PATH;
#else
constexpr int SEARCH_ONLY = 0;  // no such open: a directory that cannot be read cannot be had
#endif

}  // namespace

int open_file_at(int directory, const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = openat(directory, name, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

OwnedFile open_directory(const std::string& path) {
  OwnedFile directory(open_file_at(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY));
  if (!directory.is_open() && errno == EACCES && SEARCH_ONLY != 0) {
    directory = OwnedFile(open_file_at(AT_FDCWD, path.c_str(), SEARCH_ONLY | O_DIRECTORY));
  }
  return directory;
}
