// The tool started without arguments, answering its questions from a
// redirected file, a pipe and a terminal.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace {

// Runs the tool without arguments and compares its exit status, its printed text and the files it
// leaves. The fixture writes a fresh in.txt for each test, helpers feed the answers through a file
// or a pipe, and the expected dialogue is joined from the prompts and messages in the order they
// appear. The terminal tests bypass those helpers: they fork the tool on a pseudo-terminal and
// check only status and files, because the echo is mixed into what comes back.
const std::string BANNER = "\nUnix-to-OS/2 File Conversion\n";
const std::string INPUT_PROMPT = "\nEnter path/name of input file: ";
const std::string OUTPUT_PROMPT = "\nEnter path/name of output file: ";

// Has no line end of its own: the "\n" that opens the following prompt supplies it.
std::string retry(const std::string& path) {
  return "Unable to open file " + path + ". Please try again.";
}

std::string report(const std::string& input, unsigned long read, const std::string& output,
                   unsigned long written) {
  return "\nNo. of bytes read from " + input + " was: " + std::to_string(read) +
         "\nNo. of bytes written to " + output + " was: " + std::to_string(written) + "\n";
}

class InteractiveMode : public ::testing::Test {
 protected:
  void SetUp() override { write_bytes(path("in.txt"), "a\nb\n"); }

  // Runs the tool with `answers` as the content of a file on standard input.
  ToolResult answer_from_file(const std::string& answers) {
    write_bytes(answers_file_, answers);
    return checked(run_tool(dir.path(), {}, {ToolInput::FILE_PATH, answers_file_}));
  }
  ToolResult answer_from_pipe(const std::string& answers) {
    return checked(run_tool(dir.path(), {}, {ToolInput::PIPE, answers}));
  }
  // The expectation is not fatal, so the result still reaches the test and its own checks run too.
  ToolResult checked(ToolResult result) {
    EXPECT_EQ(result.errors, "");
    return result;
  }
  std::string path(const std::string& name) const { return dir / name; }

  ScratchDirectory dir;
  // Kept apart from the tool's working directory, and declared before answers_file_, whose
  // initializer uses it.
  ScratchDirectory answers_dir_;
  std::string answers_file_ = answers_dir_ / "answers";
};

TEST_F(InteractiveMode, DialogueFromAFileWithEitherLineEnd) {
  // The second pass finds out.txt left by the first, so it also covers replacing an existing
  // output.
  for (std::string line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end.size());
    ToolResult result =
        answer_from_file("missing.txt" + line_end + "in.txt" + line_end + "out.txt" + line_end);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + retry("missing.txt") + INPUT_PROMPT +
                                 OUTPUT_PROMPT + report("in.txt", 4, "out.txt", 6));
    EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
  }
}

TEST_F(InteractiveMode, EmptyAnswersEndTheRun) {
  struct Case {
    std::string answers;
    std::string output;
  };
  // The printed text shows where each run stopped: in the second case the empty line ends it at
  // the first question, and the valid names after it are never used.
  const Case cases[] = {
      {"", BANNER + INPUT_PROMPT},
      {"\nin.txt\nout.txt\n", BANNER + INPUT_PROMPT},
      {"missing.txt\n\nin.txt\n", BANNER + INPUT_PROMPT + retry("missing.txt") + INPUT_PROMPT},
      {"in.txt\n\nout.txt\n", BANNER + INPUT_PROMPT + OUTPUT_PROMPT},
      {"in.txt", BANNER + INPUT_PROMPT + OUTPUT_PROMPT},  // input ends after the first answer
      {"in.txt\x1a", BANNER + INPUT_PROMPT + OUTPUT_PROMPT},
  };
  for (const Case& c : cases) {
    ToolResult result = answer_from_file(c.answers);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, c.output);
    EXPECT_FALSE(file_exists(path("out.txt")));
  }
}

TEST_F(InteractiveMode, AnswersAreTakenAsTyped) {
  write_bytes(path(" lead.txt"), "x");
  // Three blanks are not an empty answer, so they are tried as a name and refused. Trailing blanks
  // and tabs do not stop " lead.txt" and "out.txt" from being found, yet the report repeats them
  // as typed.
  ToolResult result = answer_from_file("   \n lead.txt  \nout.txt \t\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + retry("   ") + INPUT_PROMPT + OUTPUT_PROMPT +
                               report(" lead.txt  ", 1, "out.txt \t", 1));
  EXPECT_EQ(read_bytes(path("out.txt")), "x");
}

TEST_F(InteractiveMode, OutputNamingTheInputIsAskedAgain) {
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "s\n");
  // The bare "in.txt" is completed to sub/in.txt, the input itself; the second answer reaches the
  // same file by another spelling. The last, empty answer ends the run with 8.
  ToolResult result = answer_from_file("sub/in.txt\nin.txt\nsub/../sub/in.txt\n\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + OUTPUT_PROMPT + retry("sub/in.txt") +
                               OUTPUT_PROMPT + retry("sub/../sub/in.txt") + OUTPUT_PROMPT);
  EXPECT_EQ(read_bytes(path("sub/in.txt")), "s\n");
}

TEST_F(InteractiveMode, OutputAnswersAreCompletedFromTheInput) {
  std::filesystem::create_directories(path("sub/folder"));
  write_bytes(path("sub/in.txt"), "s\n");
  // "folder" becomes sub/folder, a directory, and is refused. "nodir/x" has a directory part and
  // is tried unchanged. "out.txt" becomes sub/out.txt, not a file in the working directory.
  ToolResult result = answer_from_file("sub/in.txt\nfolder\nnodir/x\nout.txt\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + OUTPUT_PROMPT + retry("sub/folder") +
                               OUTPUT_PROMPT + retry("nodir/x") + OUTPUT_PROMPT +
                               report("sub/in.txt", 2, "sub/out.txt", 3));
  EXPECT_EQ(read_bytes(path("sub/out.txt")), "s\r\n");
  EXPECT_FALSE(file_exists(path("out.txt")));
}

TEST_F(InteractiveMode, PipeInput) {
  // Ctrl-Z ends console input: the output question meets the end at once.
  ToolResult result = answer_from_pipe("in.txt\x1aout.txt\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + OUTPUT_PROMPT);
  EXPECT_FALSE(file_exists(path("out.txt")));

  // Everything received with the first answer is dropped before the second question.
  result = answer_from_pipe("in.txt\nout.txt\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + OUTPUT_PROMPT);
  EXPECT_FALSE(file_exists(path("out.txt")));
}

TEST_F(InteractiveMode, LongAnswers) {
  const std::string directory(100, 'd');
  std::filesystem::create_directories(path(directory));
  const std::string longest = directory + "/" + std::string(158, 'f');  // 259 characters
  write_bytes(path(longest), "x\n");
  const std::string huge(5000, 'h');
  // An overlong answer is cut to its first 259 characters and the rest of its line is discarded,
  // or the leftovers would answer the next question. The 259-character name still works, and "out"
  // takes its directory.
  ToolResult result = answer_from_file(huge + "\n" + longest + "\n" + huge + "\nout\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + retry(huge.substr(0, 259)) + INPUT_PROMPT +
                               OUTPUT_PROMPT + retry(huge.substr(0, 259)) + OUTPUT_PROMPT +
                               report(longest, 2, directory + "/out", 3));
  EXPECT_EQ(read_bytes(path(directory + "/out")), "x\r\n");
}

// Runs the tool on a new pseudo-terminal, types `typed` at once, and
// returns the exit status.
int run_on_terminal(const std::string& directory, const std::string& typed) {
  // The negative results cannot be mistaken for an exit status, which lies between 0 and 255.
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return -2;
  if (child == 0) {
    // Only the child changes directory, so the test process keeps its own. Leaving by _exit keeps
    // the forked copy from running the test program's exit handlers.
    if (chdir(directory.c_str()) != 0) _exit(127);
    const std::string tool = tool_path();
    execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return -3;
  // Drain what the tool and the terminal's echo print until the tool is gone.
  char chunk[4096];
  // Without this reading the tool could block on a full terminal buffer. The loop ends when read
  // returns 0 or an error, which Linux gives once the terminal's other side is closed.
  while (read(master, chunk, sizeof chunk) > 0) {
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InteractiveMode, TerminalDeliversTypedAheadLinesToLaterQuestions) {
  // Both lines are typed at once, but unlike with a pipe the second survives to answer the output
  // question.
  EXPECT_EQ(run_on_terminal(dir.path(), "in.txt\nout.txt\n"), 0);
  EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
}

TEST_F(InteractiveMode, TerminalEndOfFileKeyEndsTheRun) {
  // Ctrl-D at the start of a line makes the terminal report end of input, here at the first
  // question and below at the second.
  EXPECT_EQ(run_on_terminal(dir.path(), "\x04"), 8);
  EXPECT_EQ(run_on_terminal(dir.path(), "in.txt\n\x04"), 8);
  EXPECT_FALSE(file_exists(path("out.txt")));
}

}  // namespace
