// Constants and records shared by every unit of the tool.
#ifndef DORVANEL_DORVANEL_H_
#define DORVANEL_DORVANEL_H_

#include <cstddef>
#include <cstdint>

// Room of a path buffer: 259 characters and the terminating zero.
constexpr std::size_t PATH_BUFFER_SIZE = 260;
constexpr std::size_t PATH_MAX_CHARACTERS = PATH_BUFFER_SIZE - 1;

// Size of the full buffer of each file stream, and so of every read
// request and of every write except the last.
constexpr std::size_t STREAM_BUFFER_SIZE = 8192;

// The one status the tool ends with when anything fails.
constexpr int EXIT_FAILURE_STATUS = 8;

// A zero-terminated path of at most PATH_MAX_CHARACTERS characters.
using PathBuffer = char[PATH_BUFFER_SIZE];

// What one conversion handled. 64-bit so that inputs beyond 4 GiB are
// counted truly.
struct ConversionCounts {
  std::uint64_t bytes_read = 0;     // bytes taken from the input file
  std::uint64_t bytes_written = 0;  // bytes handed to the output file
};

#endif  // DORVANEL_DORVANEL_H_
