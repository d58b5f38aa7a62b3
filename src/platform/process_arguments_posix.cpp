#include "platform/process_arguments.h"

// POSIX hands over the arguments already split.
std::vector<std::string> process_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
