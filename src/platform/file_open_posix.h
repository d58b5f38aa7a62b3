// The one way the tool opens files on POSIX, so that every open gets what
// every open wants.
#ifndef DORVANEL_PLATFORM_FILE_OPEN_POSIX_H_
#define DORVANEL_PLATFORM_FILE_OPEN_POSIX_H_

#include <fcntl.h>
#include <sys/types.h>

#include <string>

#include "platform/file_system.h"

// Opens `name` in the open `directory` (AT_FDCWD: the working directory)
// with `flags`, not inherited by programs the tool may start, never taken
// as the controlling terminal, and again when a signal interrupts the
// open. The descriptor, or -1 with errno set.
[[nodiscard]] int open_file_at(int directory, const char* name, int flags, mode_t mode = 0);

// Opens a directory for the calls that take names in it: readable where
// it may be read (it can then be synced), else only searched where the
// system can (a directory of mode 0300 still takes new files).
[[nodiscard]] OwnedFile open_directory(const std::string& path);

#endif  // DORVANEL_PLATFORM_FILE_OPEN_POSIX_H_
