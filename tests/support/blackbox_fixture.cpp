/*
 * Runs the tool and holds its results against expected text. Each run made here passes through
 * checked(), and the two answer helpers reach it through run() with no arguments, differing only
 * in how standard input is fed.
 */
#include "support/blackbox_fixture.h"

#include <algorithm>
#include <filesystem>

#include "support/expected_output.h"
#include "support/run_rule_model.h"

// A non-fatal check, so the caller still gets the result and can test its status and output.
ToolResult BlackBoxTest::checked(ToolResult result) {
  EXPECT_EQ(result.errors, "") << "nothing may be written to standard error";
  return result;
}

ToolResult BlackBoxTest::run(const std::vector<std::string>& arguments, const ToolInput& input) {
  return checked(run_tool(dir.path(), arguments, input));
}

void BlackBoxTest::expect_converted(const std::string& where, const std::string& input, const std::string& output,
                                    const std::string& input_text, const ToolInput& tool_input,
                                    const std::vector<std::string>& started_by) {
  SCOPED_TRACE(input + " -> " + output);
  std::vector<std::string> command = started_by;
  command.insert(command.end(), {input, output});
  // `command` serves only when a starter is given; alone it would lack the tool's path.
  ToolResult result = checked(started_by.empty() ? run_tool(where, {input, output}, tool_input)
                                                 : run_command(where, command, tool_input));
  EXPECT_EQ(result.status, 0) << result.output;
  // Only the counts are compared, not the output file's bytes: "a\n" gives 2 read and 3 written.
  EXPECT_EQ(result.output, banner(output_line_end()) + report(input, input_text.size(), output,
                                                              convert_by_run_rule(input_text).size(),
                                                              output_line_end()));
}

ToolResult BlackBoxTest::answer_from_file(const std::string& answers) {
  const std::string answers_file = answers_dir_ / "answers";
  write_bytes(answers_file, answers);
  return run({}, {ToolInput::FILE_PATH, answers_file, {}});
}

ToolResult BlackBoxTest::answer_from_pipe(const std::string& answers) {
  return run({}, {ToolInput::PIPE, answers, {}});
}

std::vector<std::string> BlackBoxTest::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified; sorting lets two listings be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}
