// Paths of up to 259 characters are taken; longer ones are refused whole,
// never cut. Checked on POSIX only: on Windows the scratch directory's own
// path counts against the system's limit, so such names cannot be made there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

class PosixLongPaths : public BlackBoxTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(path(directory));
    write_bytes(path(longest), "x\n");
  }

  const std::string directory = std::string(100, 'd');
  const std::string longest = directory + "/" + std::string(158, 'f');  // 259 characters
};

TEST_F(PosixLongPaths, ArgumentsAreRefusedWhole) {
  ToolResult result = run({longest, "o"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path(directory + "/o")), "x\r\n");

  // 260 characters do not fit, even if a file of that name exists.
  const std::string too_long = directory + "/" + std::string(159, 'f');
  write_bytes(path(too_long), "x\n");
  result = run({too_long, "o2"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure(too_long, line_end));
  EXPECT_FALSE(file_exists(path(directory + "/o2")));

  result = run({longest, too_long});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure(too_long, line_end));
  EXPECT_EQ(read_bytes(path(too_long)), "x\n");

  // A bare name that fits alone but not behind the input's directory: never cut.
  const std::string name(158, 'n');  // 101 + 158 = 259 fits
  result = run({longest, name});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(file_exists(path(directory + "/" + name)));
  result = run({longest, name + "n"});  // 260
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure(name + "n", line_end));
  EXPECT_FALSE(file_exists(path(directory + "/" + name + "n")));
  EXPECT_FALSE(file_exists(path(name + "n")));
}

TEST_F(PosixLongPaths, AnOutputAnswerWhoseCompletionDoesNotFitIsAskedAgain) {
  const std::string name(158, 'n');  // 101 + 158 = 259 fits; one more does not
  ToolResult result = answer_from_file(longest + "\n" + name + "n\n" + name + "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               open_retry(name + "n") + output_prompt(line_end) +
                               report(longest, 2, directory + "/" + name, 3, line_end));
  EXPECT_EQ(read_bytes(path(directory + "/" + name)), "x\r\n");
  EXPECT_FALSE(file_exists(path(directory + "/" + name + "n")));
  EXPECT_FALSE(file_exists(path(name + "n"))) << "never opened as typed";
}

TEST_F(PosixLongPaths, AnswersAreCutAtTheLimit) {
  const std::string huge(5000, 'h');
  ToolResult result = answer_from_file(huge + "\n" + longest + "\n" + huge + "\nout\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) +
                               open_retry(huge.substr(0, 259)) + input_prompt(line_end) +
                               output_prompt(line_end) + open_retry(huge.substr(0, 259)) +
                               output_prompt(line_end) +
                               report(longest, 2, directory + "/out", 3, line_end));
  EXPECT_EQ(read_bytes(path(directory + "/out")), "x\r\n");
}

TEST_F(PosixLongPaths, AnAnswerTooLongIsQuotedInWholeCharacters) {
  // The limit is 259 bytes; 130 two-byte characters are 260. The message
  // shows the 129 that fit, never the first byte of the 130th.
  std::string e_acutes;
  for (int i = 0; i < 130; ++i) e_acutes += "\xC3\xA9";
  ToolResult result = answer_from_file(e_acutes + "\n\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) +
                               open_retry(e_acutes.substr(0, 258)) + input_prompt(line_end));
}

}  // namespace
