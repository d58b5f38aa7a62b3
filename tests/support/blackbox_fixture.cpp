/*
 * Each run started here ends up in run(), which starts the tool in the scratch directory and hands
 * the result to checked(); the two answer methods differ only in how standard input is fed.
 */
#include "support/blackbox_fixture.h"

#include <algorithm>
#include <filesystem>

ToolResult BlackBoxTest::checked(ToolResult result) {
  // EXPECT_EQ records a failure without stopping the test, so the caller still gets the result to
  // examine.
  EXPECT_EQ(result.errors, "") << "nothing may be written to standard error";
  return result;
}

ToolResult BlackBoxTest::run(const std::vector<std::string>& arguments, const ToolInput& input) {
  return checked(run_tool(dir.path(), arguments, input));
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
  std::sort(names.begin(), names.end());
  return names;
}
