// What kind of file system an open file is seen through, POSIX: views that
// show the files of others under numbers of their own, and loop devices
// that store one file system in a file.
#ifndef DORVANEL_PLATFORM_VIEWS_POSIX_H_
#define DORVANEL_PLATFORM_VIEWS_POSIX_H_

#include <sys/stat.h>

#include <string>

// True when the open file is seen through a file system that shows the
// files of others, with a device number (and perhaps inode bits) of its
// own: FUSE and overlayfs on Linux. Where that cannot be told, every file
// is taken to be seen so.
[[nodiscard]] bool is_seen_through_view(int fd);

// The same for the file `name` names.
[[nodiscard]] bool is_named_through_view(const char* name);

// Whether the open file is seen through a view, as above, and through
// FUSE, whose owner, group and mode may be the view's own inventions
// (false where it cannot be told): both from one question to its file
// system, which stays what it is for as long as the file is open.
struct SeenThrough {
  bool view = true;
  bool fuse = false;
};
[[nodiscard]] SeenThrough file_system_seen_through(int fd);

// The path the system keeps for the file open on `fd`; false where it
// keeps none (a pipe) or cannot say.
[[nodiscard]] bool path_of_open_file(int fd, std::string& path);

// The status of the file a loop device reads and writes, when `device` is
// a bound loop device; false otherwise.
[[nodiscard]] bool loop_backing_file(dev_t device, struct stat& backing);

#endif  // DORVANEL_PLATFORM_VIEWS_POSIX_H_
