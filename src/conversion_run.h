// One run of the tool, from the argument list to the exit status.
#ifndef DORVANEL_CONVERSION_RUN_H_
#define DORVANEL_CONVERSION_RUN_H_

#include <string>
#include <vector>

// Runs the tool on `arguments` (the program's name first): prints the
// banner, opens the two files (from the arguments, or by asking when
// there are none), converts, closes and reports. Returns 0 after a
// completed conversion; every failure ends the process with
// EXIT_FAILURE_STATUS where it occurs.
int run_conversion(const std::vector<std::string>& arguments);

#endif  // DORVANEL_CONVERSION_RUN_H_
