// The process's arguments, the program's name first.
#ifndef DORVANEL_PLATFORM_COMMAND_LINE_H_
#define DORVANEL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

// The argument list of this process. Where the system hands over the
// command line as one string, it is split by split_command_line.
std::vector<std::string> process_arguments(int argc, char** argv);

// Splits argument text (the command line after the program's name) into
// arguments: blanks and tabs separate them outside quotes; a double quote
// switches quoting and is dropped, so "" is an empty argument; a run of
// backslashes before a double quote gives half as many backslashes, and
// when the run is odd the quote is a character of the argument.
// Backslashes elsewhere are literal.
std::vector<std::string> split_argument_text(std::string_view text);

// Splits a whole command line: the program's name first, as the system
// writes it (up to the first blank or tab, or within its quotes), then
// the arguments by split_argument_text.
std::vector<std::string> split_command_line(std::string_view command_line);

#endif  // DORVANEL_PLATFORM_COMMAND_LINE_H_
