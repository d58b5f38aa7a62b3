// How the tool treats the files of a POSIX system: devices and pipes
// shared between runs, and the permission bits of a new output.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

const std::string LF = "\n";

// Runs the tool with `umask` set for it alone.
ToolResult run_with_umask(const std::string& directory, mode_t umask,
                          const std::vector<std::string>& arguments, const ToolInput& input = {}) {
  char setting[16];
  std::snprintf(setting, sizeof setting, "umask %03o", static_cast<unsigned>(umask));
  std::vector<std::string> command = {"/bin/sh", "-c", std::string(setting) + "; exec \"$0\" \"$@\"",
                                      tool_path()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(directory, command, input);
}

// The permission bits in octal, as ls and chmod spell them.
std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string mode_of(const std::string& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return "missing";
  return octal(status.st_mode & 07777);
}

TEST(SharedDevices, RunsShareDevicesWhileAnotherRunHoldsThem) {
  ScratchDirectory dir;
  write_bytes(dir / "in.txt", "a\n");
  const std::string fifo = dir / "slow";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing by the test, so the first run's open of the FIFO
  // returns at once and its input ends only when the test closes it.
  int feed = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(feed, 0);
  ToolResult holder;
  std::atomic<bool> holder_ended = false;
  std::thread first([&] {
    holder = run_tool(dir.path(), {"slow", "/dev/null"});
    holder_ended = true;
  });
  // The first byte is read only once the output is open: when it is gone,
  // the first run holds /dev/null as its output. A run that ends or never
  // reads it (a broken tool) fails the test instead of hanging it.
  int waiting = -1;
  if (write(feed, "x", 1) == 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ioctl(feed, FIONREAD, &waiting) == 0 && waiting != 0 && !holder_ended &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (waiting != 0) {
    close(feed);  // ends the first run's input, so that it can be joined
    first.join();
    FAIL() << "the first run never read from the FIFO: " << holder.output;
  }

  ToolResult writer = run_tool(dir.path(), {"in.txt", "/dev/null"});
  // A bare name would be completed to /dev: the output goes by its full path.
  ToolResult reader = run_tool(dir.path(), {"/dev/null", dir / "out.txt"});

  ASSERT_EQ(write(feed, "\n", 1), 1);
  close(feed);
  first.join();
  EXPECT_EQ(writer.status, 0);
  EXPECT_EQ(writer.output, banner(LF) + report("in.txt", 2, "/dev/null", 3, LF));
  EXPECT_EQ(reader.status, 0);
  EXPECT_EQ(reader.output, banner(LF) + report("/dev/null", 0, dir / "out.txt", 0, LF));
  EXPECT_EQ(holder.status, 0);
  EXPECT_EQ(holder.output, banner(LF) + report("slow", 2, "/dev/null", 3, LF));
}

TEST(NewOutputMode, FollowsTheInputWithinTheUmask) {
  struct Case {
    mode_t input;
    mode_t umask;
    mode_t output;
  };
  for (const Case& c : {Case{0600, 022, 0600}, Case{0755, 022, 0755}, Case{0600, 077, 0600},
                        Case{0755, 077, 0700}, Case{0640, 022, 0640},
                        Case{06755, 022, 0755},  // set-id bits are never given away
                        Case{01777, 002, 0775}, Case{0444, 022, 0444}}) {
    ScratchDirectory dir;
    write_bytes(dir / "in.txt", "x\n");
    ASSERT_EQ(chmod((dir / "in.txt").c_str(), c.input), 0);
    ToolResult result = run_with_umask(dir.path(), c.umask, {"in.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(dir / "out.txt"), "x\r\n");
    EXPECT_EQ(mode_of(dir / "out.txt"), octal(c.output))
        << "input " << octal(c.input) << ", umask " << octal(c.umask);
  }
}

TEST(NewOutputMode, InputThatIsNoRegularFileGivesTheDefault) {
  // A device, and a pipe, whose own mode (0600) is not the output's.
  const ToolInput pipe = {ToolInput::PIPE, "x\n", {}};
  for (mode_t umask : {022, 077}) {
    for (const std::string input : {"/dev/null", "/dev/stdin"}) {
      ScratchDirectory dir;
      ToolResult result = run_with_umask(dir.path(), umask, {input, dir / "out.txt"}, pipe);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(read_bytes(dir / "out.txt"), input == "/dev/null" ? "" : "x\r\n");
      EXPECT_EQ(mode_of(dir / "out.txt"), octal(0666 & ~umask))
          << input << ", umask " << octal(umask);
    }
  }
}

TEST(NewOutputMode, ExistingOutputKeepsItsMode) {
  ScratchDirectory dir;
  write_bytes(dir / "in.txt", "x\n");
  ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0600), 0);
  write_bytes(dir / "out.txt", "old content");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0664), 0);
  ToolResult result = run_with_umask(dir.path(), 077, {"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "x\r\n");
  EXPECT_EQ(mode_of(dir / "out.txt"), "0664");
}

}  // namespace
