// Room on the disk for a file's bytes, asked for before they are written.
#ifndef DORVANEL_PLATFORM_SPACE_POSIX_H_
#define DORVANEL_PLATFORM_SPACE_POSIX_H_

#include <sys/types.h>

enum class Reservation { RESERVED, FAILED, NOT_HERE };

// Reserves room for the first `size` bytes of the file open on `fd`
// without changing its size. FAILED with errno set: no room, or a failing
// disk. NOT_HERE: this system or file system reserves no room.
[[nodiscard]] Reservation reserve_space(int fd, off_t size);

#endif  // DORVANEL_PLATFORM_SPACE_POSIX_H_
