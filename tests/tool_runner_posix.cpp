#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#ifdef DORVANEL_TOOL_LAUNCHER
// The tool is built for another processor and runs through an emulator,
// started by a launcher that passes the tool its arguments.
constexpr bool TOOL_IS_EMULATED = true;
std::string tool_path() { return DORVANEL_TOOL_LAUNCHER; }
#else
constexpr bool TOOL_IS_EMULATED = false;
std::string tool_path() { return DORVANEL_BINARY; }
#endif

std::string tool_preload_entry(const std::string& library) {
  // Under the emulator the library is the target's: it goes to the emulated
  // tool alone, as the launcher and the emulator are this machine's programs,
  // whose loader would refuse it with a message on standard error. qemu-user
  // sets the variables of QEMU_SET_ENV for the emulated program.
  return (TOOL_IS_EMULATED ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") + library;
}

std::string output_line_end() { return "\n"; }

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

ToolResult run_command(const std::string& directory, const std::vector<std::string>& command,
                       const ToolInput& input) {
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  if (input.kind == ToolInput::PIPE && pipe(in_pipe) != 0) throw std::runtime_error("pipe");

  std::vector<std::string> argv_strings = command;
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    int in_fd = -1;
    if (input.kind == ToolInput::FILE_PATH) in_fd = open(input.text.c_str(), O_RDONLY);
    else if (input.kind == ToolInput::PIPE) in_fd = in_pipe[0];
    else in_fd = open("/dev/null", O_RDONLY);
    if (in_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    closefrom(3);
    for (const std::string& entry : input.environment) putenv(const_cast<char*>(entry.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input.kind == ToolInput::PIPE) {
    close(in_pipe[0]);
    // The tool may stop reading early; the rest of the data is simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    const char* data = input.text.data();
    size_t left = input.text.size();
    while (left > 0) {
      ssize_t count = write(in_pipe[1], data, left);
      if (count <= 0) break;
      data += count;
      left -= static_cast<size_t>(count);
    }
    close(in_pipe[1]);
  }

  ToolResult result;
  // Drain both pipes together so that neither can fill up and stall the tool.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(count));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

