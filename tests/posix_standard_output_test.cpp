// What the tool says must reach standard output: a write there that fails
// (a full device, a pipe whose reader has gone, an I/O error) ends the run
// with status 8 where it happens, and nothing goes to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "support/run_rule_model.h"

namespace {

class StandardOutput : public BlackBoxTest {
 protected:
  void SetUp() override {
    directory = std::filesystem::canonical(dir.path()).string();
    write_bytes(directory + "/in.txt", input_text);
    shell = find_on_path("sh");
    ASSERT_FALSE(shell.empty()) << "no sh on PATH";
  }

  // Runs the tool with `arguments` and standard output sent to `target`
  // (by the shell, as a user's redirection would); `preload`, when given, is
  // a library that the shell preloads into the tool alone.
  ToolResult run_with_output_to(const std::string& target, const std::vector<std::string>& arguments,
                                const ToolInput& input = {}, const std::string& preload = "") {
    return run_with_redirection("> " + target, arguments, input, preload);
  }

  // The same with the shell's `redirection` of standard output ("> x", ">> x").
  ToolResult run_with_redirection(const std::string& redirection,
                                  const std::vector<std::string>& arguments,
                                  const ToolInput& input = {}, const std::string& preload = "") {
    std::string preloading = preload.empty() ? "" : "export \"$1\"; shift; ";
    std::vector<std::string> command = {shell, "-c", preloading + "exec \"$0\" \"$@\" " + redirection,
                                        tool_path()};
    if (!preload.empty()) command.push_back(tool_preload_entry(preload));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return checked(run_command(directory, command, input));
  }

  // Runs the tool with `arguments` and standard output sent to said.txt,
  // where the fault library applies `fault` (NAME=VALUE).
  ToolResult run_with_faulty_output(const std::string& fault, const std::vector<std::string>& arguments,
                                    ToolInput input = {}) {
    input.environment = {"DORVANEL_FAULT_PATH=" + directory + "/said.txt", fault,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
    return run_with_output_to("said.txt", arguments, input, DORVANEL_FAULT_LIBRARY);
  }

  std::string directory;
  std::string shell;
  const std::string input_text = "one\ntwo\n\nthree";
};

TEST_F(StandardOutput, AFullDeviceEndsTheRunBeforeAnyFileIsTouched) {
  EXPECT_EQ(run_with_output_to("/dev/full", {"in.txt", "out.txt"}).status, 8);
  EXPECT_FALSE(file_exists(directory + "/out.txt"));

  write_bytes(directory + "/answers", "in.txt\nout.txt\n");
  ToolInput answers;
  answers.kind = ToolInput::FILE_PATH;
  answers.text = directory + "/answers";
  EXPECT_EQ(run_with_output_to("/dev/full", {}, answers).status, 8);
  EXPECT_FALSE(file_exists(directory + "/out.txt"));

  EXPECT_EQ(run_with_output_to("/dev/full", {"only-one-argument"}).status, 8);
  EXPECT_EQ(read_bytes(directory + "/in.txt"), input_text);
}

TEST_F(StandardOutput, AReportThatCannotBeWrittenIsAFailureAfterACompleteOutput) {
  // The banner goes through; every later write to standard output fails,
  // or takes nothing (which a retry would not mend).
  write_bytes(directory + "/answers", "in.txt\nout2.txt\n");
  for (const std::string& fault :
       {"DORVANEL_FAIL_WRITE_AFTER=" + std::to_string(banner(line_end).size()),
        std::string("DORVANEL_ZERO_WRITES_FROM=2")}) {
    SCOPED_TRACE(fault);
    ToolResult result = run_with_faulty_output(fault, {"in.txt", "out.txt"});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(read_bytes(directory + "/said.txt"), banner(line_end));
    EXPECT_EQ(read_bytes(directory + "/out.txt"), convert_by_run_rule(input_text));

    // In the interactive mode the first prompt is the write that fails.
    result = run_with_faulty_output(fault, {}, {ToolInput::FILE_PATH, directory + "/answers", {}});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(read_bytes(directory + "/said.txt"), banner(line_end));
    EXPECT_FALSE(file_exists(directory + "/out2.txt"));
  }
}

TEST_F(StandardOutput, ShortAndInterruptedWritesAreCompleted) {
  // A pipe or a terminal may take part of a write, and a signal may
  // interrupt one before it does anything; the rest follows.
  for (const char* fault : {"DORVANEL_SHORT_WRITES=7", "DORVANEL_INTERRUPT=1"}) {
    SCOPED_TRACE(fault);
    ToolResult result = run_with_faulty_output(fault, {"in.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(directory + "/said.txt"),
              banner(line_end) + report("in.txt", input_text.size(), "out.txt",
                                        convert_by_run_rule(input_text).size(), line_end));
  }
}

TEST_F(StandardOutput, TheFileStandardOutputGoesToIsNeverTheOutput) {
  struct Case {
    const char* redirection;
    const char* output;
    const char* earlier;  // what the file held before the run
    bool second_link;     // the log has another name too: it would be written in place
  };
  // The report would otherwise be written over the data, or the log emptied.
  for (const Case& c : {Case{"> said.txt", "said.txt", "", false},
                        Case{"> said.txt", "/dev/stdout", "", false},
                        Case{">> said.txt", "/dev/stdout", "earlier log\n", false},
                        Case{">> said.txt", "./said.txt", "earlier log\n", false},
                        Case{">> said.txt", "said.txt", "earlier log\n", true}}) {
    SCOPED_TRACE(std::string(c.redirection) + " with output " + c.output +
                 (c.second_link ? ", a second hard link" : ""));
    write_bytes(directory + "/said.txt", c.earlier);
    std::filesystem::remove(directory + "/said-link.txt");
    if (c.second_link) {
      ASSERT_EQ(link((directory + "/said.txt").c_str(), (directory + "/said-link.txt").c_str()), 0);
    }
    ToolResult result = run_with_redirection(c.redirection, {"in.txt", c.output});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_bytes(directory + "/said.txt"),
              c.earlier + banner(line_end) + open_failure(c.output, line_end));
    EXPECT_EQ(read_bytes(directory + "/in.txt"), input_text);
  }

  // Asked for, the same file is refused and the question asked again.
  write_bytes(directory + "/answers", "in.txt\nsaid.txt\nout.txt\n");
  ToolInput answers;
  answers.kind = ToolInput::FILE_PATH;
  answers.text = directory + "/answers";
  EXPECT_EQ(run_with_output_to("said.txt", {}, answers).status, 0);
  EXPECT_EQ(read_bytes(directory + "/said.txt"),
            banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                open_retry("said.txt") + output_prompt(line_end) +
                report("in.txt", input_text.size(), "out.txt",
                       convert_by_run_rule(input_text).size(), line_end));
  EXPECT_EQ(read_bytes(directory + "/out.txt"), convert_by_run_rule(input_text));
}

TEST_F(StandardOutput, TheInputIsNeverTheFileStandardOutputWritesTo) {
  // Anything said would be written into the file being read: with two
  // arguments nothing at all is said, not even the banner.
  const std::string long_input = input_text + std::string(200, 'x') + "\n";
  ASSERT_EQ(link((directory + "/in.txt").c_str(), (directory + "/other-name.txt").c_str()), 0);
  struct Case {
    const char* redirection;
    const char* input;
  };
  for (const Case& c : {Case{"1<> in.txt", "in.txt"}, Case{">> in.txt", "in.txt"},
                        Case{">> in.txt", "./other-name.txt "}}) {
    SCOPED_TRACE(std::string(c.redirection) + " with input '" + c.input + "'");
    write_bytes(directory + "/in.txt", long_input);
    ToolResult result = run_with_redirection(c.redirection, {c.input, "out.txt"});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_bytes(directory + "/in.txt"), long_input);
    EXPECT_FALSE(file_exists(directory + "/out.txt"));
  }

  // Asked for, the input is refused and the question asked again: the
  // banner and the first question were said before the answer was known.
  write_bytes(directory + "/in.txt", long_input);
  write_bytes(directory + "/other.txt", input_text);
  write_bytes(directory + "/answers", "in.txt\nother.txt\nout.txt\n");
  ToolInput answers;
  answers.kind = ToolInput::FILE_PATH;
  answers.text = directory + "/answers";
  EXPECT_EQ(run_with_redirection(">> in.txt", {}, answers).status, 0);
  EXPECT_EQ(read_bytes(directory + "/in.txt"),
            long_input + banner(line_end) + input_prompt(line_end) + open_retry("in.txt") +
                input_prompt(line_end) + output_prompt(line_end) +
                report("other.txt", input_text.size(), "out.txt",
                       convert_by_run_rule(input_text).size(), line_end));
  EXPECT_EQ(read_bytes(directory + "/out.txt"), convert_by_run_rule(input_text));
}

TEST_F(StandardOutput, AnOutputIsRefusedWhenStandardOutputCannotBeTold) {
  // Standard output is open, but what it is cannot be had: it might be
  // the output, so the output is refused rather than risked.
  ToolResult result = run_with_faulty_output("DORVANEL_FAIL_FSTAT=1", {"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(read_bytes(directory + "/said.txt"), banner(line_end) + open_failure("out.txt", line_end));
  EXPECT_FALSE(file_exists(directory + "/out.txt"));
}

TEST_F(StandardOutput, APipeOnStandardOutputTakesTheDataThenTheReport) {
  std::vector<std::string> command = {tool_path(), "in.txt", "/dev/stdout"};
  ToolResult result = checked(run_command(directory, command));
  EXPECT_EQ(result.status, 0);
  const std::string converted = convert_by_run_rule(input_text);
  EXPECT_EQ(result.output, banner(line_end) + converted +
                               report("in.txt", input_text.size(), "/dev/stdout",
                                      converted.size(), line_end));
}

TEST_F(StandardOutput, APipeWhoseReaderHasGoneIsAFailureNotASignal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // no reader, before the tool starts: its first write fails
  const std::string errors_path = directory + "/errors";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(ends[1], 1) < 0 || dup2(errors, 2) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    std::string tool = tool_path();
    execl(tool.c_str(), tool.c_str(), "in.txt", "out.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 8);
  EXPECT_EQ(read_bytes(errors_path), "");
  EXPECT_FALSE(file_exists(directory + "/out.txt"));
}

}  // namespace
