// Runs of the tool as another user (uid 65534), which needs a copy of the
// tool that user can reach: the build directory may lie in a directory
// only its owner can enter (a home directory of mode 0700).
#ifndef DORVANEL_TESTS_SUPPORT_OTHER_USER_H_
#define DORVANEL_TESTS_SUPPORT_OTHER_USER_H_

#include <sys/types.h>

#include <string>

// Why `user` (with no group but its own, `user` too) cannot reach `path`:
// the first directory above it that the user may not search. Empty when it can.
std::string closed_directory_above(const std::string& path, uid_t user);

// A copy of the tool in `place` that another user can start; an emulated
// tool's launcher script is copied too, pointing at the copied tool.
std::string reachable_tool_copy(const std::string& place);

#endif  // DORVANEL_TESTS_SUPPORT_OTHER_USER_H_
