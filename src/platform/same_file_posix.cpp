// Same-file identity, POSIX. No comparison of status can see every alias
// (a FUSE view that numbers its own inodes, stale attributes in a view's
// cache): what it misses, the way outputs are written makes harmless (an
// existing output is never emptied before the input has been read).
#include "platform/same_file_posix.h"

#include <errno.h>
#include <unistd.h>

#include "platform/views_posix.h"

namespace {

FileIdentity identity_of(int fd, const struct stat& status) {
  return identity_of(status, is_seen_through_view(fd));
}

// True when standard output writes to a regular file that may be `file`.
bool is_standard_output_identity(const FileIdentity& file, WhenUntold untold) {
  struct stat standard_output;
  if (fstat(STDOUT_FILENO, &standard_output) != 0) {
    return errno != EBADF && untold == WhenUntold::REFUSE;
  }
  return S_ISREG(standard_output.st_mode) &&
         may_be_same_file(file, identity_of(STDOUT_FILENO, standard_output));
}

// True when the loop device `device` reads and writes the file `file`.
bool loop_device_backed_by(dev_t device, const struct stat& file) {
  struct stat backing;
  return loop_backing_file(device, backing) && is_same_file(identity_of(backing), identity_of(file));
}

// True when one of the two files is stored in the other through a loop
// device: `a` is such a device, or lies on a file system mounted from one.
bool lies_in(const struct stat& a, const struct stat& b) {
  return (S_ISBLK(a.st_mode) && loop_device_backed_by(a.st_rdev, b)) ||
         loop_device_backed_by(a.st_dev, b);
}

}  // namespace

FileIdentity identity_of(const struct stat& status, bool through_view) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.through_view = through_view;
  return identity;
}

bool is_standard_output_file(int fd, const struct stat& status, WhenUntold untold) {
  return is_standard_output_identity(identity_of(fd, status), untold);
}

bool is_standard_output_named(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode) &&
         is_standard_output_identity(identity_of(status, is_named_through_view(name)),
                                     WhenUntold::ALLOW);
}

bool is_refused_output(int output_fd, const struct stat& output, int input_fd,
                       const struct stat& input) {
  return may_be_same_file(identity_of(output_fd, output), identity_of(input_fd, input)) ||
         lies_in(output, input) || lies_in(input, output) ||
         is_standard_output_file(output_fd, output, WhenUntold::REFUSE);
}
