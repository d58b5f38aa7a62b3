// The console: standard output as an unbuffered text stream, and the end
// of the process.
#ifndef DORVANEL_PLATFORM_CONSOLE_H_
#define DORVANEL_PLATFORM_CONSOLE_H_

#include <string_view>

// Writes `text` to standard output at once, each LF as the platform's
// line end.
void write_console(std::string_view text);

// Writes `message` to standard output and ends the process with `status`.
[[noreturn]] void end_process(std::string_view message, int status);

#endif  // DORVANEL_PLATFORM_CONSOLE_H_
