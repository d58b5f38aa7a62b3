// The errors that say "not here" rather than "failed": a call, a flag or an
// attribute that this system or this file system does not have. A caller
// that gets one takes another way.
#ifndef DORVANEL_PLATFORM_NOT_SUPPORTED_POSIX_H_
#define DORVANEL_PLATFORM_NOT_SUPPORTED_POSIX_H_

#include <errno.h>

// True when a call or a flag is not supported here.
[[nodiscard]] inline bool is_not_supported_here(int error) {
  return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY || error == EINVAL;
}

// True when the file system keeps no such attribute: there is nothing of
// this kind to read, keep or give.
[[nodiscard]] inline bool is_attribute_absent(int error) {
  return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}

#endif  // DORVANEL_PLATFORM_NOT_SUPPORTED_POSIX_H_
