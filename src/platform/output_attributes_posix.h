// What a replaced output keeps, POSIX: everything writing it in place
// would have kept. A new file that cannot be given all of it does not
// stand in for the output; the output is then written in place.
#ifndef DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_

#include <sys/stat.h>

// True when the file has an access-control list of its own, or when the
// system cannot say that it has none (a failed read is never "none").
[[nodiscard]] bool has_own_access_list(int fd);

// True when the directory open on `fd` (for reading, or O_PATH) takes
// new names but lets none be removed or renamed (an append-only
// directory); false when the system cannot say.
[[nodiscard]] bool is_append_only_directory(int fd);

// Gives the new file open on `made` what the output open on `existing`,
// with `status`, has: its owner and group, its permission and set-id
// bits, every extended attribute (the security label among them; not the
// file capabilities, which any write clears), no access-control entry it
// lacks, its inode flags, and the file system's own attributes (XFS:
// project id, extent size hints). False when any of it cannot be given.
[[nodiscard]] bool give_output_attributes(int existing, const struct stat& status, int made);

#endif  // DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_
