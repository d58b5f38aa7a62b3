// Windows hands the process its command line as one string; the C
// runtime's own argv splits it by a different rule, so it is not used.
#include <windows.h>

#include "command_line.h"
#include "platform/process_arguments.h"
#include "platform/utf8_windows.h"

std::vector<std::string> process_arguments(int, char**) {
  return split_command_line(utf8_from_wide(GetCommandLineW()));
}
