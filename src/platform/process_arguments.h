// The process's arguments as the operating system hands them over.
#ifndef DORVANEL_PLATFORM_PROCESS_ARGUMENTS_H_
#define DORVANEL_PLATFORM_PROCESS_ARGUMENTS_H_

#include <string>
#include <vector>

// The argument list of this process, the program's name first, in UTF-8.
// Where the system hands over the command line as one string, it is split
// by split_command_line.
std::vector<std::string> process_arguments(int argc, char** argv);

#endif  // DORVANEL_PLATFORM_PROCESS_ARGUMENTS_H_
