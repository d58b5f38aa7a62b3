// The facts of an output and its directory on Linux: access lists and
// inode flags as the file system keeps them, mount roots by statx, and the
// input's directory as /proc/self/fd names it.
#include "platform/output_facts_posix.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/file_open_posix.h"
#include "platform/not_supported_posix.h"
#include "platform/output_place_posix.h"
#include "platform/views_posix.h"

bool has_own_access_list(int fd) {
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 || !is_attribute_absent(errno);
}

bool is_append_only_directory(int fd) {
  // statx answers on any descriptor, also the O_PATH one of a directory
  // that cannot be read, where the flags ioctl cannot be asked (EBADF).
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
    return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
  }
  // A question not answered is never "append-only".
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & FS_APPEND_FL) != 0;
}

bool status_of_name(int directory, const std::string& name, struct stat& entry, bool& mount_root) {
  struct statx status;
  if (statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &status) != 0 ||
      (status.stx_mask & (STATX_TYPE | STATX_INO)) != (STATX_TYPE | STATX_INO)) {
    return false;
  }
  entry = {};
  entry.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
  entry.st_ino = status.stx_ino;
  entry.st_mode = status.stx_mode;
  mount_root = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
               (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

bool is_input_in_a_view(int input, const std::string& new_name, const std::string& name) {
  // The name the system keeps for the open input; a pipe has none.
  std::string path;
  if (!path_of_open_file(input, path)) return false;
  std::string input_directory, input_name;
  if (!split_last_name(path, input_directory, input_name) || input_name != name) return false;
  OwnedFile beside_input = open_directory(input_directory);
  // The new file's name is new: where it shows, the directory is the same one.
  struct stat entry;
  return beside_input.is_open() &&
         fstatat(static_cast<int>(beside_input.handle), new_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}
