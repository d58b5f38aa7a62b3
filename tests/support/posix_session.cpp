/*
 * Runs the tool as a child on the caller's descriptors, gathers what it writes and reaps it.
 * start_tool leaves `input` and `output` open in the parent: a pipe's write end still open there
 * keeps read_to_end from ever finishing.
 */
#include "support/posix_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_runner.h"

pid_t start_tool(const std::string& directory, const std::vector<std::string>& arguments,
                 int input, int output, const std::string& errors_path,
                 const std::function<void()>& in_child) {
  std::vector<std::string> strings = {tool_path()};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  // Built before the fork, so the child need not allocate; the pointers lead into `strings`.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Opened before chdir, so a relative `errors_path` starts from the test's directory, not
    // `directory`.
    int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    // Drops inherited pipe ends too: a tool holding the write end of its own input would never
    // meet its end.
    closefrom(3);
    if (in_child) in_child();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

namespace {

// Appends one read of `fd` to `received`; false at its end or on an error.
bool read_some(int fd, std::string& received) {
  char chunk[65536];
  ssize_t count = read(fd, chunk, sizeof chunk);
  if (count <= 0) return false;
  received.append(chunk, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

void read_until(int fd, std::string& received, const std::string& wanted) {
  // Only the tail is compared: with "ok" wanted, "ok\n" reads on, while text already ending in
  // "ok" returns without reading.
  while (received.size() < wanted.size() ||
         received.compare(received.size() - wanted.size(), wanted.size(), wanted) != 0) {
    if (!read_some(fd, received)) return;
  }
}

void read_to_end(int fd, std::string& received) {
  while (read_some(fd, received)) {
  }
}

int exit_status(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
