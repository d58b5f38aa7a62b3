// A run of the tool that the test talks to while it runs (POSIX only):
// its standard input and output on descriptors of the test's choosing.
#ifndef DORVANEL_TESTS_SUPPORT_POSIX_SESSION_H_
#define DORVANEL_TESTS_SUPPORT_POSIX_SESSION_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts the tool in `directory` with `arguments`, standard input and
// output on `input` and `output`, standard error into `errors_path`;
// `in_child`, when given, runs in the new process just before the tool
// starts (to set a limit or ignore a signal, as a parent shell would; only
// async-signal-safe calls). Returns the child's process id, or -1.
pid_t start_tool(const std::string& directory, const std::vector<std::string>& arguments,
                 int input, int output, const std::string& errors_path,
                 const std::function<void()>& in_child = {});

// Reads `fd` into `received` until it ends with `wanted`, or `fd` ends.
void read_until(int fd, std::string& received, const std::string& wanted);

// Reads `fd` into `received` to its end.
void read_to_end(int fd, std::string& received);

// Waits for `child`: its exit status, or -1 when it did not exit normally.
int exit_status(pid_t child);

#endif  // DORVANEL_TESTS_SUPPORT_POSIX_SESSION_H_
