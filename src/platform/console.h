// The console: standard output as an unbuffered text stream, standard
// input read as text, and the end of the process.
#ifndef DORVANEL_PLATFORM_CONSOLE_H_
#define DORVANEL_PLATFORM_CONSOLE_H_

#include <string_view>

// Writes `text` to standard output at once, each LF as the platform's
// line end.
void write_console(std::string_view text);

// Writes `message` to standard output and ends the process with `status`.
[[noreturn]] void end_process(std::string_view message, int status);

// The next character of standard input, not consumed, reading a block
// when none is pending; CONSOLE_END at the end of console input.
int peek_console_input();

// Consumes the character that peek_console_input gives.
void consume_console_input();

// Drops standard input that has been received and not yet consumed.
void discard_console_input();

#endif  // DORVANEL_PLATFORM_CONSOLE_H_
