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
// child processes, refusing directories, files that another holder is
// writing and the file standard output writes to; while it stays open,
// no one may open it for writing.
// Returns NO_FILE on any failure.
[[nodiscard]] FileHandle open_input_file(const char* name);

// Opens `name` as the output: binary, not inherited, created if it is
// missing; refuses directories, read-only files, files another holder
// uses, and the file `input` is open on or standard output writes to, by
// whatever name or mount. Returns the file the converted bytes are to be
// written to, or NO_FILE on any failure (a refused file is left exactly as
// it was). An existing regular file is not emptied: it stays open and
// locked, and the bytes go to a new file beside it that takes its name at
// finish_output_file, so a failure or an interrupt leaves it as it was. A
// new output is made the same way. Only an output that a new file could
// not stand in for (no regular file, more than one link, a directory the
// tool cannot write, an owner, group or access list a new file cannot be
// given) is emptied and written in place.
[[nodiscard]] FileHandle open_output_file(const char* name, FileHandle input);

// Closes the output that open_output_file gave, every byte of it written,
// and, where a new file was made, gives it the output's name: an existing
// output is replaced, a new one appears unless another file took its name
// meanwhile. False on any failure; the new file is then removed and an
// existing output left as it was.
[[nodiscard]] bool finish_output_file(FileHandle output);

// Removes the new file of an output that is open and not finished, so
// that a run that fails leaves an existing output as it was and creates
// none. Does nothing when there is none.
void discard_unfinished_output();

// Reads up to `size` bytes in one request. Returns the number read, 0 at
// the end of the file, -1 on an error.
[[nodiscard]] std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size);

// Writes all `size` bytes. Returns false if any could not be written.
[[nodiscard]] bool write_file(FileHandle file, const unsigned char* data, std::size_t size);

// Closes a file: an input, or an output after discard_unfinished_output.
// Returns false if the system reports a failure.
[[nodiscard]] bool close_file(FileHandle file);

#endif  // DORVANEL_PLATFORM_FILE_SYSTEM_H_
