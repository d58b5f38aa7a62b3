// The process's arguments, the program's name first.
#ifndef DORVANEL_PLATFORM_COMMAND_LINE_H_
#define DORVANEL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

// The argument list as the system hands it to this process.
std::vector<std::string> process_arguments(int argc, char** argv);

#endif  // DORVANEL_PLATFORM_COMMAND_LINE_H_
