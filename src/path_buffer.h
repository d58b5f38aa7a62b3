// The path buffers of a run: what every unit that handles a path shares.
#ifndef DORVANEL_PATH_BUFFER_H_
#define DORVANEL_PATH_BUFFER_H_

#include <cstddef>
#include <string_view>

// Room of a path buffer: 259 characters and the terminating zero.
constexpr std::size_t PATH_BUFFER_SIZE = 260;
constexpr std::size_t PATH_MAX_CHARACTERS = PATH_BUFFER_SIZE - 1;

// A zero-terminated path of at most PATH_MAX_CHARACTERS characters.
using PathBuffer = char[PATH_BUFFER_SIZE];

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

#endif  // DORVANEL_PATH_BUFFER_H_
