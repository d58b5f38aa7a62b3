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

bool status_of_directory(int fd, struct stat& status, bool& append_only) {
  // statx answers on any descriptor, also the O_PATH one of a directory
  // that cannot be read, where the flags ioctl cannot be asked (EBADF).
  constexpr unsigned WANTED = STATX_TYPE | STATX_INO;
  struct statx found;
  if (statx(fd, "", AT_EMPTY_PATH, WANTED, &found) != 0 || (found.stx_mask & WANTED) != WANTED) {
    if (fstat(fd, &status) != 0) return false;
    found.stx_attributes_mask = 0;
  } else {
    status = {};
    status.st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
    status.st_ino = found.stx_ino;
    status.st_mode = found.stx_mode;
    status.st_rdev = makedev(found.stx_rdev_major, found.stx_rdev_minor);
  }
  if ((found.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
    append_only = (found.stx_attributes & STATX_ATTR_APPEND) != 0;
    return true;
  }
  // A question not answered is never "append-only".
  int flags = 0;
  append_only = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  return true;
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
