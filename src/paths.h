// The rules for paths: taking them apart into drive, directory, file name
// and extension, putting them together again, completing an output path
// from the input path, and the name a path is opened by. Text operations
// only: the file system is never consulted.
#ifndef DORVANEL_PATHS_H_
#define DORVANEL_PATHS_H_

#include <cstddef>
#include <string_view>

#include "path_buffer.h"

// The longest part, in characters as the system counts them, and the
// room of its storage in UTF-8 with the terminating zero.
constexpr std::size_t PATH_PART_MAX_CHARACTERS = 255;
constexpr std::size_t PATH_PART_SIZE = PATH_PART_MAX_CHARACTERS * MAX_BYTES_PER_CHARACTER + 1;

// The four parts of one path, each a zero-terminated copy. Written one
// after the other in field order they give back the path they came from.
struct PathParts {
  char drive[3] = {};  // empty, or the first character and ':'
  char directory[PATH_PART_SIZE] = {};  // through the last '\' or '/'
  char file_name[PATH_PART_SIZE] = {};
  char extension[PATH_PART_SIZE] = {};  // empty, or from the last '.'
};

// Splits `path` into `parts`. Returns false, leaving `parts` all empty,
// when a part would exceed PATH_PART_MAX_CHARACTERS.
[[nodiscard]] bool split_path(const char* path, PathParts& parts);

// Writes the joined parts and a terminating zero to `destination`, which
// holds `capacity` bytes. Returns false, writing nothing, when the
// result and its zero do not fit.
[[nodiscard]] bool join_path(const PathParts& parts, char* destination, std::size_t capacity);

// Fills a missing drive and a missing directory of `output_path` from
// `input_path`, in place. Returns false, leaving `output_path` as it was,
// when a part or the completed path holds too many characters.
[[nodiscard]] bool complete_output_path(const char* input_path, PathBuffer& output_path);

// The name that is opened for `path`: the path without trailing white
// space (blank, tab, LF, VT, FF, CR). Empty for a path that is never
// opened: one that is empty, all white space, or begins with a comma.
std::string_view name_to_open(std::string_view path);

#endif  // DORVANEL_PATHS_H_
