// Same-file identity, POSIX. No comparison of status can see every alias
// (a FUSE view that numbers its own inodes, stale attributes in a view's
// cache): what it misses, the way outputs are written makes harmless (an
// existing output is never emptied before the input has been read).
#include "platform/same_file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <cstdio>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include "file_identity.h"

namespace {

#ifdef __linux__
bool is_view(const struct statfs& file_system) {
  constexpr long FUSE_MAGIC = 0x65735546;
  constexpr long OVERLAY_MAGIC = 0x794c7630;
  return file_system.f_type == FUSE_MAGIC || file_system.f_type == OVERLAY_MAGIC;
}
#endif

// The same for the file `name` names.
bool is_named_through_view(const char* name) {
#ifdef __linux__
  struct statfs file_system;
  return statfs(name, &file_system) != 0 || is_view(file_system);
#else
  static_cast<void>(name);
  return true;
#endif
}

FileIdentity identity_of(const struct stat& status, bool through_view) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.through_view = through_view;
  return identity;
}

FileIdentity identity_of(int fd, const struct stat& status) {
  return identity_of(status, is_seen_through_view(fd));
}

// True when standard output writes to a regular file that may be `file`.
bool is_standard_output_identity(const FileIdentity& file, Unknown unknown) {
  struct stat standard_output;
  if (fstat(STDOUT_FILENO, &standard_output) != 0) {
    return errno != EBADF && unknown == Unknown::REFUSED;
  }
  return S_ISREG(standard_output.st_mode) &&
         may_be_same_file(file, identity_of(STDOUT_FILENO, standard_output));
}

// The status of the file a loop device reads and writes, when `device` is
// a bound loop device (Linux); false otherwise.
bool loop_backing_file(dev_t device, struct stat& backing) {
#ifdef __linux__
  constexpr unsigned LOOP_MAJOR_NUMBER = 7;
  if (major(device) != LOOP_MAJOR_NUMBER) return false;
  char place[96];
  std::snprintf(place, sizeof place, "/sys/dev/block/%u:%u/loop/backing_file", major(device),
                minor(device));
  int fd = open(place, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char path[PATH_MAX + 1];
  ssize_t length = read(fd, path, PATH_MAX);
  close(fd);
  if (length <= 0) return false;
  if (path[length - 1] == '\n') --length;
  path[length] = '\0';
  return stat(path, &backing) == 0;
#else
  static_cast<void>(device);
  static_cast<void>(backing);
  return false;
#endif
}

// True when the loop device `device` reads and writes the file `file`.
bool loop_device_backed_by(dev_t device, const struct stat& file) {
  struct stat backing;
  return loop_backing_file(device, backing) && backing.st_dev == file.st_dev &&
         backing.st_ino == file.st_ino;
}

// True when one of the two files is stored in the other through a loop
// device: `a` is such a device, or lies on a file system mounted from one.
bool lies_in(const struct stat& a, const struct stat& b) {
  return (S_ISBLK(a.st_mode) && loop_device_backed_by(a.st_rdev, b)) ||
         loop_device_backed_by(a.st_dev, b);
}

}  // namespace

bool is_seen_through_view(int fd) {
#ifdef __linux__
  struct statfs file_system;
  return fstatfs(fd, &file_system) != 0 || is_view(file_system);
#else
  static_cast<void>(fd);
  return true;
#endif
}

bool is_seen_through_fuse(int fd) {
#ifdef __linux__
  constexpr long FUSE_MAGIC = 0x65735546;
  struct statfs file_system;
  return fstatfs(fd, &file_system) == 0 && file_system.f_type == FUSE_MAGIC;
#else
  static_cast<void>(fd);
  return false;
#endif
}

bool is_standard_output_file(int fd, const struct stat& status, Unknown unknown) {
  return is_standard_output_identity(identity_of(fd, status), unknown);
}

bool is_standard_output_named(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode) &&
         is_standard_output_identity(identity_of(status, is_named_through_view(name)),
                                     Unknown::ALLOWED);
}

bool is_refused_output(int output_fd, const struct stat& output, int input_fd,
                       const struct stat& input) {
  return may_be_same_file(identity_of(output_fd, output), identity_of(input_fd, input)) ||
         lies_in(output, input) || lies_in(input, output) ||
         is_standard_output_file(output_fd, output, Unknown::REFUSED);
}
