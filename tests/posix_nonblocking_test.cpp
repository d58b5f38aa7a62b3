// Standard input and output inherited in non-blocking mode, as a parent
// that shares its own non-blocking pipe hands them over: "not ready yet"
// is no failure, the tool waits for the descriptor and goes on.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/expected_output.h"
#include "support/posix_session.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"
#include "tool_runner.h"

namespace {

const std::string LF = "\n";
const std::string INPUT_TEXT = "one\ntwo\n\nthree\n";

// Long enough for the tool to meet a descriptor that is not ready.
void give_the_tool_time() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

void set_non_blocking(int fd) { ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0); }

TEST(NonBlocking, AFullStandardOutputIsWaitedFor) {
  ScratchDirectory dir;
  write_bytes(dir / "in.txt", INPUT_TEXT);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  set_non_blocking(ends[1]);
  // Filled to the brim before the tool starts: its banner finds no room.
  std::string filler;
  for (;;) {
    char block[4096] = {};
    ssize_t count = write(ends[1], block, sizeof block);
    if (count <= 0) break;
    filler.append(block, static_cast<std::size_t>(count));
  }
  int null_input = open("/dev/null", O_RDONLY);
  pid_t child = start_tool(dir.path(), {"in.txt", "out.txt"}, null_input, ends[1], dir / "errors");
  ASSERT_GT(child, 0);
  close(null_input);
  close(ends[1]);
  give_the_tool_time();
  std::string received;
  read_to_end(ends[0], received);
  close(ends[0]);

  EXPECT_EQ(exit_status(child), 0);
  const std::string converted = convert_by_run_rule(INPUT_TEXT);
  EXPECT_PRED_FORMAT2(same_bytes, received,
                      filler + banner(LF) +
                          report("in.txt", INPUT_TEXT.size(), "out.txt", converted.size(), LF));
  EXPECT_EQ(read_bytes(dir / "out.txt"), converted);
  EXPECT_EQ(read_bytes(dir / "errors"), "");
}

TEST(NonBlocking, AnEmptyStandardInputIsWaitedFor) {
  ScratchDirectory dir;
  write_bytes(dir / "in.txt", INPUT_TEXT);
  int answers[2], said[2];
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(said), 0);
  set_non_blocking(answers[0]);
  pid_t child = start_tool(dir.path(), {}, answers[0], said[1], dir / "errors");
  ASSERT_GT(child, 0);
  close(answers[0]);
  close(said[1]);
  std::signal(SIGPIPE, SIG_IGN);  // a tool that ended early must not end the test

  // Each answer arrives only once the tool has asked, and has had to wait.
  std::string received;
  const std::string expected_prompts[] = {banner(LF) + input_prompt(LF), output_prompt(LF)};
  const std::string replies[] = {"in.txt\n", "out.txt\n"};
  for (int i = 0; i < 2; ++i) {
    read_until(said[0], received, expected_prompts[i]);
    give_the_tool_time();
    EXPECT_EQ(write(answers[1], replies[i].data(), replies[i].size()),
              static_cast<ssize_t>(replies[i].size()));
  }
  close(answers[1]);
  read_to_end(said[0], received);
  close(said[0]);

  EXPECT_EQ(exit_status(child), 0);
  const std::string converted = convert_by_run_rule(INPUT_TEXT);
  EXPECT_EQ(received, banner(LF) + input_prompt(LF) + output_prompt(LF) +
                          report("in.txt", INPUT_TEXT.size(), "out.txt", converted.size(), LF));
  EXPECT_EQ(read_bytes(dir / "out.txt"), converted);
  EXPECT_EQ(read_bytes(dir / "errors"), "");
}

}  // namespace
