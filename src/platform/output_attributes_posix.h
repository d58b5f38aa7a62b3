// What a replaced output keeps, POSIX: everything writing it in place
// would have kept. A new file that cannot be given all of it does not
// stand in for the output; the output is then written in place.
#ifndef DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_

#include <sys/stat.h>

// Gives the new file open on `made` what the output open on `existing`,
// with `status`, has: its owner and group, its permission and set-id
// bits, its extended attributes, inode flags and the file system's own
// attributes (extended_attributes_posix.h),
// and checks that it keeps them. False when any of it cannot be given.
// `made_unnamed`: the new file has no name (only this process can reach
// it), so what it was given is kept for the finish.
[[nodiscard]] bool give_output_attributes(int existing, const struct stat& status, int made, bool made_unnamed);

// The same at the finish, with nothing more to be written into `made`:
// the output's attributes as they are now, changed during the run or not
// (`status`: the output's, asked at the finish). Where the new file still
// has no name, its own are what the open gave it and are not asked again;
// a named one may have been changed by others, and is.
[[nodiscard]] bool give_output_attributes_again(int existing, const struct stat& status, int made,
                                                bool made_unnamed);

#endif  // DORVANEL_PLATFORM_OUTPUT_ATTRIBUTES_POSIX_H_
