// Faults injected into the real binary: read and write errors (through a
// preloaded library), and runs racing each other over the same files. In
// every case the tool says the truth and no input is changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "support/run_rule_model.h"
#include "tool_runner.h"

namespace {

std::string text_of_size(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "some line of text\n";
  text.resize(size);
  return text;
}

class InjectedFaults : public BlackBoxTest {
 protected:
  void SetUp() override {
    // The faults find their file by the name the system gives it, links resolved.
    directory = std::filesystem::canonical(dir.path()).string();
    write_bytes(input_path(), input_text);
  }
  std::string input_path() const { return directory + "/in.txt"; }
  std::string output_path() const { return directory + "/out.txt"; }

  // Runs in.txt -> out.txt with `fault` (NAME=VALUE) applied to `target`.
  ToolResult run_with_fault(const std::string& target, const std::string& fault) {
    ToolInput input;
    input.environment = {"LD_PRELOAD=" DORVANEL_FAULT_LIBRARY, "DORVANEL_FAULT_PATH=" + target,
                         fault, "ASAN_OPTIONS=verify_asan_link_order=0"};
    ToolResult result = run({"in.txt", "out.txt"}, input);
    EXPECT_EQ(read_bytes(input_path()), input_text) << "the input changed";
    return result;
  }

  std::string directory;
  const std::string input_text = text_of_size(3 * 8192 + 100);
};

TEST_F(InjectedFaults, ReadErrorPartWayIsReported) {
  for (const char* after : {"0", "8192", "20000"}) {
    SCOPED_TRACE(after);
    ToolResult result =
        run_with_fault(input_path(), std::string("DORVANEL_FAIL_READ_AFTER=") + after);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + read_failure("in.txt", line_end));
  }
}

TEST_F(InjectedFaults, WriteErrorsAreReported) {
  write_bytes(output_path(), "");
  const std::size_t output_size = convert_by_run_rule(input_text).size();
  // Part-way, at the final write made by the close, and one byte short.
  for (std::size_t after : {std::size_t{0}, std::size_t{5000}, std::size_t{3 * 8192},
                            output_size - 1}) {
    SCOPED_TRACE(after);
    ToolResult result =
        run_with_fault(output_path(), "DORVANEL_FAIL_WRITE_AFTER=" + std::to_string(after));
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
    // What reached the disk is the start of the right output, never more.
    std::string written = read_bytes(output_path());
    EXPECT_EQ(written, convert_by_run_rule(input_text).substr(0, after));
  }
  ToolResult result = run_with_fault(output_path(),
                                     "DORVANEL_FAIL_WRITE_AFTER=" + std::to_string(output_size));
  EXPECT_EQ(result.status, 0) << "everything fitted";
}

TEST_F(InjectedFaults, FailedCloseOfTheOutputIsReported) {
  write_bytes(output_path(), "");
  ToolResult result = run_with_fault(output_path(), "DORVANEL_FAIL_CLOSE=1");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
}

TEST_F(InjectedFaults, NoOutputIsCreatedWhenTheInputCannotBeRead) {
  ToolResult result = run({"missing.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(output_path()));
}

// Two runs at once over files they share: each completes with the right
// bytes or is refused, and what a run reads is never changed under it.
TEST(ParallelRuns, OverlappingFilesAreNeverCorrupted) {
  const std::string x_text = text_of_size(4000000);  // large enough for the runs to overlap
  const std::string y_text = text_of_size(3000000) + "\n\nend";
  const std::string x_once = convert_by_run_rule(x_text), y_once = convert_by_run_rule(y_text);
  const std::string x_twice = convert_by_run_rule(x_once), y_twice = convert_by_run_rule(y_once);
  const std::string refusal = banner(output_line_end()) + "Unable to open file ";
  int completed = 0, refused = 0;
  for (int round = 0; round < 30; ++round) {
    ScratchDirectory dir;
    write_bytes(dir / "x", x_text);
    write_bytes(dir / "y", y_text);
    write_bytes(dir / "z", "old z");
    bool reverse = round % 2 == 1;  // A: x -> y; B: y -> z, or y -> x (a cycle)
    const std::string b_output = reverse ? "x" : "z";
    ToolResult a, b;
    std::thread first([&] { a = run_tool(dir.path(), {"x", "y"}); });
    std::thread second([&] { b = run_tool(dir.path(), {"y", b_output}); });
    first.join();
    second.join();
    for (const ToolResult* result : {&a, &b}) {
      ASSERT_TRUE(result->status == 0 || result->status == 8) << result->output;
      (result->status == 0 ? completed : refused)++;
    }
    std::string x = read_bytes(dir / "x"), y = read_bytes(dir / "y");
    std::string b_out = read_bytes(dir / b_output);
    for (const ToolResult* result : {&a, &b}) {
      if (result->status == 8) {
        EXPECT_EQ(result->output.rfind(refusal, 0), 0u) << result->output;
      }
    }
    // A's output is either untouched or whole.
    if (!reverse) {
      EXPECT_EQ(x, x_text);
      EXPECT_EQ(y, a.status == 0 ? x_once : y_text);
      if (b.status == 0) {
        EXPECT_TRUE(b_out == y_once || b_out == x_twice);
      } else {
        EXPECT_EQ(b_out, "old z");
      }
    } else {
      // Both can complete only one after the other; then each saw whole files.
      if (a.status == 0 && b.status == 0) {
        EXPECT_TRUE((y == x_once && x == x_twice) || (x == y_once && y == y_twice));
      } else if (a.status == 0) {
        EXPECT_EQ(x, x_text);
        EXPECT_EQ(y, x_once);
      } else if (b.status == 0) {
        EXPECT_EQ(y, y_text);
        EXPECT_EQ(x, y_once);
      } else {
        EXPECT_EQ(x, x_text);
        EXPECT_EQ(y, y_text);
      }
    }
  }
  std::cout << "parallel runs: " << completed << " completed, " << refused << " refused\n";
}

}  // namespace
