// What an existing output and an output's directory tell of how it may be
// written, POSIX: the facts the output plan asks for that only the system
// knows.
#ifndef DORVANEL_PLATFORM_OUTPUT_FACTS_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_FACTS_POSIX_H_

#include <sys/stat.h>

#include <string>

// True when the file has an access-control list of its own, or when the
// system cannot say that it has none (a failed read is never "none").
[[nodiscard]] bool has_own_access_list(int fd);

// What the directory open on `fd` (for reading, or only to search it) is,
// from one question where the system can: its status (its device, inode,
// type and device number; nothing else is filled in) and whether it takes
// new names but lets none be removed or renamed (an append-only
// directory; false when the system cannot say). False when its status
// cannot be had.
[[nodiscard]] bool status_of_directory(int fd, struct stat& status, bool& append_only);

// What `name` in `directory` is, not following a link, from one question:
// its status (its device, inode and type; nothing else is filled in) and
// whether it is the root of a mount, a file mounted over another, which
// no rename can replace (false where that cannot be told). False when the
// name leads nowhere or cannot be asked.
[[nodiscard]] bool status_of_name(int directory, const std::string& name, struct stat& entry, bool& mount_root);

// True when the file `new_name`, just made in the output's directory,
// shows in the input's own directory too and the output's `name` there is
// the input's: the output's directory is a view of the input's (a union
// mount), whose numbers no comparison of status can match. False where it
// cannot be told.
[[nodiscard]] bool is_input_in_a_view(int input, const std::string& new_name, const std::string& name);

#endif  // DORVANEL_PLATFORM_OUTPUT_FACTS_POSIX_H_
