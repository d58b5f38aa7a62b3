// The fixture of every black-box test: a scratch directory to run the tool
// in, paths inside it, runs that check nothing reached standard error, and
// the check of a run that converted.
#ifndef DORVANEL_TESTS_SUPPORT_BLACKBOX_FIXTURE_H_
#define DORVANEL_TESTS_SUPPORT_BLACKBOX_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

class BlackBoxTest : public ::testing::Test {
 protected:
  // Checks that nothing reached standard error, and gives `result` back.
  static ToolResult checked(ToolResult result);

  // Runs the tool in the scratch directory with `arguments`, checked.
  ToolResult run(const std::vector<std::string>& arguments, const ToolInput& input = {});

  // Runs the tool without arguments, `answers` being a file on standard input; checked.
  ToolResult answer_from_file(const std::string& answers);

  // Runs the tool without arguments, `answers` arriving through a pipe; checked.
  ToolResult answer_from_pipe(const std::string& answers);

  // Runs `input` -> `output` in `where` and checks that it converted
  // `input_text`: nothing on standard error, status 0, and the report of the
  // bytes read and written. `started_by` is a program that starts the tool,
  // its path last (a run as another user), where the tool is not started itself.
  static void expect_converted(const std::string& where, const std::string& input, const std::string& output,
                               const std::string& input_text, const ToolInput& tool_input = {},
                               const std::vector<std::string>& started_by = {});

  std::string path(const std::string& name) const { return dir / name; }

  // Every path under the scratch directory, sorted: to show that a run touched nothing.
  std::vector<std::string> entries() const;

  ScratchDirectory dir;
  const std::string line_end = output_line_end();

 private:
  ScratchDirectory answers_dir_;  // apart, so that the answers file is not among the entries
};

#endif  // DORVANEL_TESTS_SUPPORT_BLACKBOX_FIXTURE_H_
