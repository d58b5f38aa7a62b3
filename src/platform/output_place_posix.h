// Where an output's name is, POSIX: its directory, its last name there,
// and what the directory tells of it.
#ifndef DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_

#include <string>

#include "platform/file_system.h"

// Splits `path` into the directory to open and the last name; false when
// it has no last name ("dir/").
[[nodiscard]] bool split_last_name(const std::string& path, std::string& directory, std::string& name);

// Opens a directory for the calls that take names in it: readable where
// it may be read (it can then be synced), else only searched (a directory
// of mode 0300 still takes new files).
[[nodiscard]] OwnedFile open_directory(const std::string& path);

// True when `name` in `directory` is the root of a mount: a file mounted
// over another, which no rename can replace. False where it cannot be told.
[[nodiscard]] bool is_mount_root(int directory, const std::string& name);

// True when the file `new_name`, just made in `directory`, shows in the
// input's own directory too and the output's `name` there is the input's:
// the output's directory is a view of the input's (a union mount), whose
// numbers no comparison of status can match.
[[nodiscard]] bool is_input_in_a_view(int input, int directory, const std::string& new_name,
                                      const std::string& name);

// Makes the names in the directory last across a power cut. False on a
// failure the system reports; a directory that cannot be read cannot be
// synced and is taken as it is.
[[nodiscard]] bool sync_directory(int directory);

#endif  // DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_
