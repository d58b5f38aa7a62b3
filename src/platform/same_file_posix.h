// Whether two open files are one, POSIX: their status compared by the
// rule of file_identity.h, with what the system adds to it (views, loop
// devices, standard output). Without share modes, this is what keeps the
// tool from writing the file it reads.
#ifndef DORVANEL_PLATFORM_SAME_FILE_POSIX_H_
#define DORVANEL_PLATFORM_SAME_FILE_POSIX_H_

#include <sys/stat.h>

#include "file_identity.h"

// What to take a question for that cannot be answered.
enum class WhenUntold { REFUSE, ALLOW };

// The identity a status gives, seen through a view or not.
[[nodiscard]] FileIdentity identity_of(const struct stat& status, bool through_view = false);

// True when the file, open on `fd`, may be the regular file that standard
// output writes to, so that the tool's messages would land in the data.
// When standard output is open but its status cannot be had, `untold`
// says. A pipe or a terminal takes the data and then the report in turn:
// never refused.
[[nodiscard]] bool is_standard_output_file(int fd, const struct stat& status, WhenUntold untold);

// The same for the regular file `name` names, told by the status the
// name leads to, without opening it (an open could start a device, or let
// a FIFO's writer go on), and, where a view may show the one as the
// other, by a fresh file made beside standard output's file that shows
// beside `name` too; false when it cannot be told.
[[nodiscard]] bool is_standard_output_named(const char* name);

// True when the output candidate must not be written while the input is
// read: the input by any name or mount, one stored in the other through a
// loop device, or the file standard output writes to. Whether each is seen
// through a view (views_posix.h) is asked of the open file by the caller,
// once: the file system of an open file stays what it is.
[[nodiscard]] bool is_refused_output(const struct stat& output, bool output_through_view,
                                     const struct stat& input, bool input_through_view);

#endif  // DORVANEL_PLATFORM_SAME_FILE_POSIX_H_
