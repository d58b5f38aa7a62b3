// The input's status as its open found it, POSIX, so that the output's
// checks need not ask again: the file a descriptor is open on, its type
// and its file system stay what they are while it is open (its mode and
// size do not: whoever needs those asks the file).
#ifndef DORVANEL_PLATFORM_OPENED_INPUT_POSIX_H_
#define DORVANEL_PLATFORM_OPENED_INPUT_POSIX_H_

#include <sys/stat.h>

// Keeps `status` as the status of the input just opened on `fd`.
void remember_opened_input(int fd, const struct stat& status);

// Forgets it when `fd` is the input's and is about to be closed.
void forget_opened_input(int fd);

// The status kept for the input open on `fd`; false when none is kept.
[[nodiscard]] bool opened_input_status(int fd, struct stat& status);

#endif  // DORVANEL_PLATFORM_OPENED_INPUT_POSIX_H_
