// Views and loop devices on Linux: told by the file system's magic number
// and by what /sys says of a loop device.
#include "platform/views_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_open_posix.h"

namespace {

constexpr long FUSE_MAGIC = 0x65735546;
constexpr long OVERLAY_MAGIC = 0x794c7630;
constexpr unsigned LOOP_MAJOR_NUMBER = 7;

bool is_view(const struct statfs& file_system) {
  return file_system.f_type == FUSE_MAGIC || file_system.f_type == OVERLAY_MAGIC;
}

}  // namespace

bool is_seen_through_view(int fd) {
  struct statfs file_system;
  return fstatfs(fd, &file_system) != 0 || is_view(file_system);
}

bool is_named_through_view(const char* name) {
  struct statfs file_system;
  return statfs(name, &file_system) != 0 || is_view(file_system);
}

SeenThrough file_system_seen_through(int fd) {
  struct statfs file_system;
  SeenThrough seen;
  if (fstatfs(fd, &file_system) != 0) return seen;
  seen.view = is_view(file_system);
  seen.fuse = file_system.f_type == FUSE_MAGIC;
  return seen;
}

bool path_of_open_file(int fd, std::string& path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char found[PATH_MAX];
  ssize_t length = readlink(link, found, sizeof found - 1);
  if (length <= 0 || found[0] != '/') return false;
  path.assign(found, static_cast<std::size_t>(length));
  return true;
}

bool loop_backing_file(dev_t device, struct stat& backing) {
  if (major(device) != LOOP_MAJOR_NUMBER) return false;
  char place[96];
  std::snprintf(place, sizeof place, "/sys/dev/block/%u:%u/loop/backing_file", major(device),
                minor(device));
  int fd = open_file_at(AT_FDCWD, place, O_RDONLY);
  if (fd < 0) return false;
  char path[PATH_MAX + 1];
  ssize_t length = read(fd, path, PATH_MAX);
  close(fd);
  if (length <= 0) return false;
  if (path[length - 1] == '\n') --length;
  path[length] = '\0';
  return stat(path, &backing) == 0;
}
