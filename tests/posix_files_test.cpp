// The tool on POSIX file systems: links, devices, locks held by other runs,
// and names that end in white space.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "support/posix_session.h"
#include "tool_runner.h"

namespace {

using PosixFiles = BlackBoxTest;

// The messages quote the name as typed, while the file is created under the name without the space
// and tab behind it; the last two checks look for a file left under either longer name. The "%d"
// must come through unchanged in both the report and the name.
TEST_F(PosixFiles, TrailingWhiteSpaceIsNotPartOfTheNameOpened) {
  write_bytes(path("in.txt"), "z");
  ToolResult result = run({"in.txt", "out %d.txt \t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 1, "out %d.txt \t", 1, line_end));
  EXPECT_EQ(read_bytes(path("out %d.txt")), "z");
  EXPECT_FALSE(file_exists(path("out %d.txt ")));
  EXPECT_FALSE(file_exists(path("out %d.txt \t")));
}

TEST_F(PosixFiles, AColonAsSecondCharacterMarksADriveHereToo) {
  std::filesystem::create_directory(path("sub"));
  write_bytes(path("sub/in.txt"), "x\n");
  // "a:" is a drive without a directory, so the input's directory is put after it.
  ToolResult result = run({"sub/in.txt", "a:b.txt"});
  // The completed name lies in a directory "a:sub" that does not exist, so the open fails, and the
  // message shows the completed name, not the one typed.
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("a:sub/b.txt", line_end));
  EXPECT_FALSE(file_exists(path("a:b.txt")));

  // Now the second character is "/", so no drive is seen, and a name that has a directory of its
  // own does not get "sub" put before it.
  result = run({"sub/in.txt", "./a:b.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path("a:b.txt")), "x\r\n");
}

TEST_F(PosixFiles, RefusesTheInputAsOutputThroughLinks) {
  const std::string content = "line one\nline two\n";
  write_bytes(path("in.txt"), content);
  std::filesystem::create_symlink("in.txt", path("link.txt"));
  std::filesystem::create_hard_link(path("in.txt"), path("hard.txt"));
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"in.txt", "link.txt"},
      {"link.txt", "in.txt"},
      {"in.txt", "hard.txt"},
  };
  for (const Case& c : cases) {
    ToolResult result = run({c.input, c.output});
    EXPECT_EQ(result.status, 8) << c.input << " " << c.output;
    EXPECT_EQ(result.output, banner(line_end) + open_failure(c.output, line_end));
    // Checked after each case: a run that emptied its output before noticing the link would have
    // destroyed the input.
    EXPECT_EQ(read_bytes(path("in.txt")), content);
  }
}

// Opening /dev/full works, but each write to it fails with "no space left". The 20001 bytes
// overflow an 8192-byte buffer, so there the failure comes in the middle of the conversion.
TEST_F(PosixFiles, WriteFailureIsReported) {
  write_bytes(path("in.txt"), std::string(20000, 'x') + "\n");
  write_bytes(path("small.txt"), "x\n");  // written only at the close
  for (const char* input : {"in.txt", "small.txt"}) {
    ToolResult result = run({input, "/dev/full"});
    EXPECT_EQ(result.status, 8) << input;
    EXPECT_EQ(result.output, banner(line_end) + write_failure("/dev/full", line_end));
  }
}

TEST_F(PosixFiles, DeviceOutputIsWrittenAsItIs) {
  write_bytes(path("in.txt"), "x\n");
  ToolResult result = run({"in.txt", "/dev/null"});
  EXPECT_EQ(result.status, 0);
  // The device keeps nothing that could be measured, so the 3 is the count of bytes converted:
  // "x\n" gains one CR.
  EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 2, "/dev/null", 3, line_end));
}

TEST_F(PosixFiles, RefusesFilesLockedByAnotherRun) {
  const std::string busy_refused = banner(line_end) + open_failure("busy.txt", line_end);
  write_bytes(path("in.txt"), "x\n");
  write_bytes(path("busy.txt"), "busy");
  // Another run writing busy.txt holds a write lock on it; one reading in.txt a read lock.
  int writer = open(path("busy.txt").c_str(), O_RDWR);
  // The zeroed fields matter: start and length 0 cover the whole file however long it grows, and
  // F_OFD_SETLK requires l_pid to be 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);

  ToolResult result = run({"in.txt", "busy.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, busy_refused);
  result = run({"busy.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, busy_refused);
  EXPECT_FALSE(file_exists(path("out.txt")));
  // Closing the last descriptor drops the write lock. Without this the run below that reads
  // busy.txt would be refused for its input, not for in.txt.
  close(writer);

  int reader = open(path("in.txt").c_str(), O_RDONLY);
  lock.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &lock), 0);
  // A read lock held elsewhere is enough to refuse the file as output, since writing needs it
  // exclusively.
  result = run({"busy.txt", "in.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("in.txt", line_end));
  EXPECT_EQ(read_bytes(path("in.txt")), "x\n");
  result = run({"in.txt", "out.txt"});  // reading alongside another reader is fine
  EXPECT_EQ(result.status, 0);
  close(reader);
  EXPECT_EQ(read_bytes(path("busy.txt")), "busy");
}

// Classic fcntl locks belong to the process and vanish when it closes any descriptor of the file.
// A lock of that kind on the input would be lost with the refused output, which a second run
// started in the middle of the session would reveal.
TEST_F(PosixFiles, TheInputStaysLockedAfterARefusedOutputAnswer) {
  write_bytes(path("in.txt"), "x\n");
  write_bytes(path("other.txt"), "y\n");
  int answers[2], said[2];
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(said), 0);
  pid_t child = start_tool(dir.path(), {}, answers[0], said[1], path("errors"));
  ASSERT_GT(child, 0);
  close(answers[0]);
  // The pipe reports its end only when every write end is closed, so keeping this copy would leave
  // the final read waiting forever.
  close(said[1]);
  // The input is open, and a second descriptor of it was opened as the
  // output, refused and closed: the run waits at the output question again.
  std::string received;
  for (const std::string& prompt : {input_prompt(line_end), output_prompt(line_end)}) {
    read_until(said[0], received, prompt);  // an answer sent early would be dropped
    ASSERT_EQ(write(answers[1], "in.txt\n", 7), 7);
  }
  // Once the question has come back, the refused descriptor is closed and the tool is idle, so the
  // second run meets a settled state.
  read_until(said[0], received, open_retry("in.txt") + output_prompt(line_end));

  ToolResult writer = run({"other.txt", "in.txt"});
  EXPECT_EQ(writer.status, 8) << "another run could write the input";
  EXPECT_EQ(writer.output, banner(line_end) + open_failure("in.txt", line_end));

  ASSERT_EQ(write(answers[1], "out.txt\n", 8), 8);
  close(answers[1]);
  // Drained before the exit status is collected, so the tool cannot block on a full pipe while the
  // test waits for it.
  read_to_end(said[0], received);
  close(said[0]);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(read_bytes(path("in.txt")), "x\n");
  EXPECT_EQ(read_bytes(path("out.txt")), "x\r\n");
  EXPECT_EQ(read_bytes(path("errors")), "");
}

// A new output gets the input's permission bits as they are when it is
// made, not as they were when the input was opened: made private while
// the run asked for the output's name, the input's copy is private too.
TEST_F(PosixFiles, ANewOutputTakesTheInputsModeAsItIsWhenTheOutputIsMade) {
  write_bytes(path("in.txt"), "x\n");
  ASSERT_EQ(chmod(path("in.txt").c_str(), 0644), 0);
  int answers[2], said[2];
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(said), 0);
  pid_t child = start_tool(dir.path(), {}, answers[0], said[1], path("errors"));
  ASSERT_GT(child, 0);
  close(answers[0]);
  close(said[1]);
  std::string received;
  read_until(said[0], received, input_prompt(line_end));
  ASSERT_EQ(write(answers[1], "in.txt\n", 7), 7);
  read_until(said[0], received, output_prompt(line_end));
  ASSERT_EQ(chmod(path("in.txt").c_str(), 0600), 0);
  ASSERT_EQ(write(answers[1], "out.txt\n", 8), 8);
  close(answers[1]);
  read_to_end(said[0], received);
  close(said[0]);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(read_bytes(path("out.txt")), "x\r\n");
  struct stat made;
  ASSERT_EQ(stat(path("out.txt").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0600u);
}

}  // namespace
