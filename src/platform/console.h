// The console as the operating system gives it: standard output, raw
// blocks of standard input, and what standard input is. The end of the
// process is in platform/ending.h.
#ifndef DORVANEL_PLATFORM_CONSOLE_H_
#define DORVANEL_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <string_view>

// What standard input is connected to.
enum class ConsoleSource {
  TERMINAL,   // a keyboard: a line per block
  PIPE,       // anything streamed
  DISK_FILE,  // a redirected regular file
};

// Readies the console before anything is written: a write to a pipe whose
// reader has gone fails like any other write instead of ending the process.
void prepare_console();

// Writes `text` (UTF-8) to standard output at once, each LF as the
// platform's line end. False when not all of it could be written.
[[nodiscard]] bool write_standard_output(std::string_view text);

// True when standard output writes to the file `name` names, by whatever
// name or mount (POSIX: device and inode; Windows: volume and file
// index), so that anything said would change that file. False when it
// does not, or when that cannot be told. The file is not read.
[[nodiscard]] bool standard_output_writes_to(const char* name);

// What standard input is.
ConsoleSource standard_input_source();

// Reads one block of at most `room` bytes of standard input into `raw`
// (UTF-8 from a console). Returns its length, 0 when there is no more
// data, -1 on an error.
std::ptrdiff_t read_standard_input(unsigned char* raw, std::size_t room);

#endif  // DORVANEL_PLATFORM_CONSOLE_H_
