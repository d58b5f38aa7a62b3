// The tool started without arguments on a terminal: lines typed ahead reach
// the later questions, and the end-of-file key ends the run.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/blackbox_fixture.h"
#include "tool_runner.h"

namespace {

// Runs the tool on a new pseudo-terminal, types `typed` at once, and
// returns the exit status.
int run_on_terminal(const std::string& directory, const std::string& typed) {
  const std::string tool = tool_path();
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return -2;
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return -3;
  // Drain what the tool and the terminal's echo print until the tool is gone.
  char chunk[4096];
  while (read(master, chunk, sizeof chunk) > 0) {
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why no pseudo-terminal can be had here (a chroot without /dev/pts), or
// empty when one can.
std::string no_terminal_reason() {
  int master = -1;
  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal here (openpty: ") + std::strerror(errno) + ")";
  }
  close(terminal);
  close(master);
  return "";
}

class PosixTerminal : public BlackBoxTest {
 protected:
  void SetUp() override {
    const std::string reason = no_terminal_reason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    write_bytes(path("in.txt"), "a\nb\n");
  }
};

TEST_F(PosixTerminal, TypedAheadLinesReachLaterQuestions) {
  EXPECT_EQ(run_on_terminal(dir.path(), "in.txt\nout.txt\n"), 0);
  EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
}

TEST_F(PosixTerminal, EndOfFileKeyEndsTheRun) {
  EXPECT_EQ(run_on_terminal(dir.path(), "\x04"), 8);
  EXPECT_EQ(run_on_terminal(dir.path(), "in.txt\n\x04"), 8);
  EXPECT_FALSE(file_exists(path("out.txt")));
}

}  // namespace
