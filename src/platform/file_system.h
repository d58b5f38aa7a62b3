// The operating system's files, behind the few calls the streams need.
#ifndef DORVANEL_PLATFORM_FILE_SYSTEM_H_
#define DORVANEL_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// An open file of the operating system, or NO_FILE.
using FileHandle = std::intptr_t;
constexpr FileHandle NO_FILE = -1;

// How many characters `name` holds as the system counts them for its
// limits on names: bytes on POSIX, UTF-16 units on Windows.
[[nodiscard]] std::size_t name_length(std::string_view name);

// Opens the existing file `name` for reading, binary, not inherited by
// child processes, refusing directories and files that another holder
// is writing; while it stays open, no one may open it for writing.
// Returns NO_FILE on any failure.
[[nodiscard]] FileHandle open_input_file(const char* name);

// Opens `name` for writing, binary, not inherited, creating it if it is
// missing; refuses directories, read-only files, files another holder
// uses, and the file `input` is open on or standard output writes to, by
// whatever name or mount. Only after those checks is an existing regular
// file emptied. Returns NO_FILE on any failure; a refused existing file
// is left exactly as it was.
[[nodiscard]] FileHandle open_output_file(const char* name, FileHandle input);

// Reads up to `size` bytes in one request. Returns the number read, 0 at
// the end of the file, -1 on an error.
[[nodiscard]] std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size);

// Writes all `size` bytes. Returns false if any could not be written.
[[nodiscard]] bool write_file(FileHandle file, const unsigned char* data, std::size_t size);

// Closes the file. Returns false if the system reports a failure.
[[nodiscard]] bool close_file(FileHandle file);

#endif  // DORVANEL_PLATFORM_FILE_SYSTEM_H_
