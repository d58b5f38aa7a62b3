#include "support/fuse_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "tool_runner.h"

namespace {

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// A mount point shows another device than the directory it is in.
bool is_mounted(const std::string& path) {
  struct stat here = {}, parent = {};
  return stat(path.c_str(), &here) == 0 && stat((path + "/..").c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

void wait_for(pid_t program) {
  while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string mount_fuse_view(const std::string& directory, const std::vector<std::string>& command,
                            const std::string& view, FuseView& mounted) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
  std::string fusermount = find_on_path("fusermount3");
  if (fusermount.empty()) fusermount = find_on_path("fusermount");
  // Without a way to unmount, the view would outlive the test.
  if (fusermount.empty()) return "no fusermount3 or fusermount to unmount with";
  const std::string mount_point = view.front() == '/' ? view : directory + "/" + view;
  if (is_mounted(mount_point)) return view + " is already a mount point";

  std::vector<std::string> argv_strings = {command[0], "-f"};
  argv_strings.insert(argv_strings.end(), command.begin() + 1, command.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int messages[2];
  if (pipe(messages) != 0) throw std::runtime_error("pipe");
  pid_t program = fork();
  if (program < 0) throw std::runtime_error("fork");
  if (program == 0) {
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(messages[1], 1) < 0 || dup2(messages[1], 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    closefrom(3);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(messages[1]);
  // In the foreground the program mounts the view and stays to serve it, or
  // ends having failed: it does one or the other, however long it takes.
  while (!is_mounted(mount_point)) {
    if (waitpid(program, nullptr, WNOHANG) == program) {
      const std::string said = read_all(messages[0]);
      close(messages[0]);
      return command[0] + " could not mount here: " + said;
    }
    usleep(2000);
  }
  mounted = {mount_point, directory, fusermount, program, messages[0]};
  return "";
}

std::string unmount_fuse_view(FuseView& mounted) {
  std::string refusal;
  ToolResult unmounted = run_command(mounted.directory, {mounted.fusermount, "-u", mounted.mount_point});
  if (unmounted.status != 0) {
    refusal = "could not unmount " + mounted.mount_point + ": " + unmounted.errors;
    run_command(mounted.directory, {mounted.fusermount, "-u", "-z", mounted.mount_point});
    kill(mounted.program, SIGKILL);
  }
  // Unmounted, the view's program removes the files it kept for those who
  // still had them open, and ends.
  wait_for(mounted.program);
  close(mounted.messages);
  mounted.program = -1;
  mounted.messages = -1;
  return refusal;
}
