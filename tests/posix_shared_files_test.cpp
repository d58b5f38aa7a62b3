// How the tool treats the files of a POSIX system: devices and pipes
// shared between runs.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

const std::string LF = "\n";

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

}  // namespace
