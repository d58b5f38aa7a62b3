// Splitting a command line that the system hands over as one string.
#ifndef DORVANEL_COMMAND_LINE_H_
#define DORVANEL_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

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

#endif  // DORVANEL_COMMAND_LINE_H_
