// What each platform provides for reading standard input as the console.
#ifndef DORVANEL_PLATFORM_STANDARD_INPUT_H_
#define DORVANEL_PLATFORM_STANDARD_INPUT_H_

#include <cstddef>

#include "platform/console_input.h"

// What standard input is: a terminal (a console), a pipe, or a disk file.
ConsoleSource standard_input_source();

// Reads one block of at most CONSOLE_BLOCK_SIZE bytes from standard input
// into `raw`. Returns its length, 0 when there is no more data, -1 on an error.
std::ptrdiff_t read_standard_input(unsigned char* raw);

// Drops what the terminal has received and not yet handed over, where the
// platform's console does that on discarding; elsewhere nothing.
void flush_terminal_input();

#endif  // DORVANEL_PLATFORM_STANDARD_INPUT_H_
