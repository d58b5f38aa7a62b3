// The Windows command line is one string: the tool splits it by its own
// quoting rule, whether it comes straight from another program or through
// the command interpreter.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

class WindowsQuoting : public BlackBoxTest {
 protected:
  void SetUp() override { write_bytes(path("my notes.txt"), "n\n"); }

  ToolResult run_line(const std::string& command_line) {
    return checked(run_command_line(dir.path(), command_line));
  }
};

TEST_F(WindowsQuoting, ThroughTheCommandInterpreter) {
  const std::string shell = command_interpreter_path();
  if (shell.empty()) GTEST_SKIP() << "no command interpreter in this Windows installation";
  const std::string cmd = "\"" + shell + "\" /c ";
  ToolResult result;
  try {
    result = run_line(cmd + "\"\"" + tool_path() + "\" \"my notes.txt\" \"out file.txt\"\"");
  } catch (const std::runtime_error& error) {
    // The interpreter is the installation's, not ours: without it there is nothing to check.
    GTEST_SKIP() << "the command interpreter does not start: " << error.what();
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("my notes.txt", 2, "out file.txt", 3, line_end));
  EXPECT_EQ(read_bytes(path("out file.txt")), "n\r\n");

  // An empty quoted argument is an argument: the output path is empty.
  result = run_line(cmd + "\"\"" + tool_path() + "\" \"my notes.txt\" \"\"\"");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("", line_end));
}

TEST_F(WindowsQuoting, OfItsOwn) {
  // Quotes inside a word, and a doubled quote, by the tool's own rule.
  const std::string tool = "\"" + tool_path() + "\" ";
  ToolResult result = run_line(tool + "my\" \"notes.txt \"x\"\"y.txt\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("my notes.txt", 2, "xy.txt", 3, line_end));

  // An empty quoted argument is an argument.
  result = run_line(tool + "\"my notes.txt\" \"\"");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("", line_end));
}

}  // namespace
