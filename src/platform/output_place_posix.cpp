#include "platform/output_place_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

bool split_last_name(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty();
}

OwnedFile open_directory(const std::string& path) {
  OwnedFile directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
  if (!directory.is_open() && errno == EACCES) {
    directory = OwnedFile(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
#endif
  return directory;
}

bool is_mount_root(int directory, const std::string& name) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx status;
  if (statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0) return false;
  return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  static_cast<void>(directory);
  static_cast<void>(name);
  return false;
#endif
}

bool is_input_in_a_view(int input, int directory, const std::string& new_name, const std::string& name) {
#ifdef __linux__
  // The name the system keeps for the open input; a pipe has none.
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", input);
  char path[PATH_MAX];
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return false;
  path[length] = '\0';
  std::string input_directory, input_name;
  if (!split_last_name(path, input_directory, input_name) || input_name != name) return false;
  OwnedFile beside_input = open_directory(input_directory);
  // The new file's name is new: where it shows, the directory is the same one.
  static_cast<void>(directory);
  struct stat entry;
  return beside_input.is_open() &&
         fstatat(static_cast<int>(beside_input.handle), new_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
#else
  static_cast<void>(input);
  static_cast<void>(directory);
  static_cast<void>(new_name);
  static_cast<void>(name);
  return false;
#endif
}

bool sync_directory(int directory) {
  if (fsync(directory) == 0) return true;
  // Opened only to search it, or a file system that syncs no directories.
  return errno == EBADF || errno == EINVAL || errno == EROFS;
}
