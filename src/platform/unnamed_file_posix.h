// Files made without a name, given one only when they are whole: nothing
// is left of such a file by any end of the run, SIGKILL and a power cut
// among them, until it is named.
#ifndef DORVANEL_PLATFORM_UNNAMED_FILE_POSIX_H_
#define DORVANEL_PLATFORM_UNNAMED_FILE_POSIX_H_

#include <sys/types.h>

// Makes a file in `directory`, open for reading and writing, that has no
// name. The descriptor, or -1 with errno set where the system or the file
// system makes none (the caller then makes a named one).
[[nodiscard]] int make_unnamed_file(int directory, mode_t mode);

// Gives the unnamed file open on `fd` the name `name` in `directory`, only
// where no file has it (EEXIST otherwise). False with errno set.
[[nodiscard]] bool name_unnamed_file(int fd, int directory, const char* name);

#endif  // DORVANEL_PLATFORM_UNNAMED_FILE_POSIX_H_
