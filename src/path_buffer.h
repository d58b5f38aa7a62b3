// The path buffers of a run: what every unit that handles a path shares.
#ifndef DORVANEL_PATH_BUFFER_H_
#define DORVANEL_PATH_BUFFER_H_

#include <cstddef>
#include <string_view>

#include "platform/file_system.h"

// The longest path, in characters as the system counts them (name_length).
constexpr std::size_t PATH_MAX_CHARACTERS = 259;

// The most bytes of UTF-8 one such character takes: a UTF-16 unit is at
// most 3 (a surrogate pair is two units in 4 bytes), a byte is 1.
constexpr std::size_t MAX_BYTES_PER_CHARACTER = 3;

// Room of a path buffer: PATH_MAX_CHARACTERS characters and the terminating zero.
constexpr std::size_t PATH_BUFFER_SIZE = PATH_MAX_CHARACTERS * MAX_BYTES_PER_CHARACTER + 1;

// A zero-terminated path of at most PATH_MAX_CHARACTERS characters.
using PathBuffer = char[PATH_BUFFER_SIZE];

// True when `path` holds at most PATH_MAX_CHARACTERS characters, and so
// fits a PathBuffer whole.
[[nodiscard]] inline bool path_fits(std::string_view path) {
  return path.size() < PATH_BUFFER_SIZE && name_length(path) <= PATH_MAX_CHARACTERS;
}

// Copies `text` and a terminating zero into `destination`, which holds
// `capacity` bytes. False, writing nothing, when they do not fit: a cut
// path could name another file, so it is never used.
[[nodiscard]] inline bool copy_if_it_fits(std::string_view text, char* destination,
                                          std::size_t capacity) {
  if (text.size() >= capacity) return false;
  text.copy(destination, text.size());
  destination[text.size()] = '\0';
  return true;
}

// Copies `path` whole into `buffer`. False, writing nothing, when it holds
// more than PATH_MAX_CHARACTERS characters.
[[nodiscard]] inline bool copy_path(std::string_view path, PathBuffer& buffer) {
  return path_fits(path) && copy_if_it_fits(path, buffer, sizeof buffer);
}

#endif  // DORVANEL_PATH_BUFFER_H_
