#include "platform/output_place_posix.h"

#include <errno.h>
#include <unistd.h>

bool split_last_name(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty();
}

bool sync_directory(int directory) {
  if (fsync(directory) == 0) return true;
  // Opened only to search it, or a file system that syncs no directories.
  return errno == EBADF || errno == EINVAL || errno == EROFS;
}
