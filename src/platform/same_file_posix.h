// Whether two open files are one, POSIX: the comparison of their status
// by the rule of file_identity.h, with what the system adds to it (views,
// loop devices, standard output). Windows needs none of it: its share
// modes refuse a second open for writing at the open itself.
#ifndef DORVANEL_PLATFORM_SAME_FILE_POSIX_H_
#define DORVANEL_PLATFORM_SAME_FILE_POSIX_H_

#include <sys/stat.h>

enum class Unknown { REFUSED, ALLOWED };

// True when the open file is seen through a file system that shows the
// files of others, with a device number (and perhaps inode bits) of its
// own: FUSE and overlayfs on Linux. Elsewhere every other device is taken
// to be such a view.
[[nodiscard]] bool is_seen_through_view(int fd);

// True when the open file is seen through FUSE, whose owner, group and
// mode may be the view's own inventions (Linux; false elsewhere).
[[nodiscard]] bool is_seen_through_fuse(int fd);

// True when the file, open on `fd`, may be the regular file that standard
// output writes to, so that the tool's messages would land in the data.
// When standard output is open but its status cannot be had, `unknown`
// says. A pipe or a terminal takes the data and then the report in turn:
// never refused.
[[nodiscard]] bool is_standard_output_file(int fd, const struct stat& status, Unknown unknown);

// The same for the regular file `name` names, told by the status the
// name leads to, without opening it (an open could start a device, or let
// a FIFO's writer go on); false when it cannot be told.
[[nodiscard]] bool is_standard_output_named(const char* name);

// True when the output candidate must not be written while `input` is
// read: the input by any name or mount, one stored in the other through a
// loop device, or the file standard output writes to.
[[nodiscard]] bool is_refused_output(int output_fd, const struct stat& output, int input_fd,
                                     const struct stat& input);

#endif  // DORVANEL_PLATFORM_SAME_FILE_POSIX_H_
