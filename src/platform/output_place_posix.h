// Where an output's name is, POSIX: its directory and its last name there.
#ifndef DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_

#include <string>

// Splits `path` into the directory to open and the last name; false when
// it has no last name ("dir/").
[[nodiscard]] bool split_last_name(const std::string& path, std::string& directory, std::string& name);

// Makes the names in the directory last across a power cut. False on a
// failure the system reports; a directory that cannot be read cannot be
// synced and is taken as it is.
[[nodiscard]] bool sync_directory(int directory);

#endif  // DORVANEL_PLATFORM_OUTPUT_PLACE_POSIX_H_
