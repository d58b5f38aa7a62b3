// Running the tool with standard handles of the test's own making (Windows
// only): a pipe whose modes the test chose, for what only such a pipe shows.
#ifndef DORVANEL_TESTS_WINDOWS_TOOL_RUNNER_H_
#define DORVANEL_TESTS_WINDOWS_TOOL_RUNNER_H_

#include <windows.h>

#include <string>
#include <vector>

#include "tool_runner.h"

// Standard input and output that the caller made inheritable and keeps
// owning; nullptr leaves that one to the runner (NUL, or its own pipe).
struct StandardHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
};

// Runs the tool in `directory` with `arguments` and `handles`; output stays
// empty when standard output is the caller's. A tool still running after
// `limit_ms` is ended and reported with status -1, so that a tool that
// never stops fails its test instead of hanging it.
ToolResult run_tool_with_handles(const std::string& directory,
                                 const std::vector<std::string>& arguments,
                                 const StandardHandles& handles, DWORD limit_ms);

#endif  // DORVANEL_TESTS_WINDOWS_TOOL_RUNNER_H_
