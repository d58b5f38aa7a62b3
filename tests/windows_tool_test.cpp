// The Windows build, checked from the outside: standard output as a text
// stream, drive letters, share modes, the one-string command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tool_runner.h"

namespace {

// Line ends are spelled as CR LF because the tests compare the captured bytes exactly. The other
// expected-output helpers build on this string, and interactive mode prints it once, before the
// first prompt.
const std::string BANNER = "\r\nUnix-to-OS/2 File Conversion\r\n";

// Gives the whole output of a successful command-line run, banner included. A test that has
// already expected the banner must cut it off with substr(BANNER.size()).
std::string report(const std::string& input, unsigned long read, const std::string& output,
                   unsigned long written) {
  return BANNER + "\r\nNo. of bytes read from " + input + " was: " + std::to_string(read) +
         "\r\nNo. of bytes written to " + output + " was: " + std::to_string(written) + "\r\n";
}

// Expected output when a file named on the command line cannot be opened. Interactive mode words
// its failure differently, so its test spells that text out.
std::string open_failure(const std::string& path) {
  return BANNER + "Unable to open file " + path + ".\r\n";
}

class WindowsTool : public ::testing::Test {
 protected:
  // Each test gets a fresh directory holding a 5-byte in.txt: A, LF, LF, B, LF. The byte counts 5
  // and 7 in the tests depend on exactly this content.
  void SetUp() override {
    // The scratch directory as Windows spells it, drive letter first.
    wchar_t full[MAX_PATH];
    GetFullPathNameW(std::filesystem::path(dir.path()).wstring().c_str(), MAX_PATH, full, nullptr);
    windows_dir = std::filesystem::path(full).string();
    write_bytes(path("in.txt"), "A\n\nB\n");
  }
  // Every run made through here must also leave standard error empty. The check is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  ToolResult run(const std::vector<std::string>& arguments, const ToolInput& input = {}) {
    ToolResult result = run_tool(dir.path(), arguments, input);
    EXPECT_EQ(result.errors, "");
    return result;
  }
  std::string path(const std::string& name) const { return dir / name; }
  // The name is appended unchanged, so callers write backslashes themselves; the result is
  // compared with the tool's output character by character.
  std::string windows_path(const std::string& name) const { return windows_dir + "\\" + name; }

  ScratchDirectory dir;
  std::string windows_dir;
};

TEST_F(WindowsTool, ConvertsAndReportsWithCrLfLineEnds) {
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  // Only the first LF of a run gains a CR: the blank line's LF stays bare, so two CRs are added
  // and 5 bytes become 7.
  EXPECT_EQ(result.output, report("in.txt", 5, "out.txt", 7));
  EXPECT_EQ(read_bytes(path("out.txt")), "A\r\n\nB\r\n");  // the file itself stays binary
}

TEST_F(WindowsTool, UsageMessage) {
  ToolResult result = run({"in.txt"});
  EXPECT_EQ(result.status, 8);
  // The usage text ends without a line end, unlike the other messages.
  EXPECT_EQ(result.output, BANNER +
                               "Invalid parameter list. Your command line should be:\r\n"
                               "\tDorvanel <Input file path/name> <Output file path/name>");
}

TEST_F(WindowsTool, CompletesFromDriveAndDirectory) {
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "x\n");
  const std::string input = windows_path("sub\\in.txt");
  ASSERT_EQ(input.substr(1, 2), ":\\");
  ToolResult result = run({input, "out.txt"});
  EXPECT_EQ(result.status, 0);
  // A bare output name takes both drive and directory from the input, and the report shows the
  // completed path.
  EXPECT_EQ(result.output, report(input, 2, windows_path("sub\\out.txt"), 3));
  EXPECT_EQ(read_bytes(path("sub/out.txt")), "x\r\n");

  // A relative directory gets only the drive: relative to that drive's current directory.
  std::filesystem::create_directories(path("rel"));
  // With an input on C: this becomes C:rel\out.txt. It lands in the scratch directory because the
  // tool runs with that as its current directory.
  result = run({input, "rel\\out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report(input, 2, input.substr(0, 2) + "rel\\out.txt", 3));
  EXPECT_EQ(read_bytes(path("rel/out.txt")), "x\r\n");
}

TEST_F(WindowsTool, RefusesTheInputByAnySpelling) {
  // The directory sub is never created here: Windows collapses "sub\.." in the text of the path
  // before it opens anything.
  for (const std::string& output :
       {std::string("in.txt"), std::string(".\\in.txt"), std::string("IN.TXT"),
        windows_path("in.txt"), std::string("sub\\..\\in.txt")}) {
    ToolResult result = run({"in.txt", output});
    EXPECT_EQ(result.status, 8) << output;
    EXPECT_EQ(result.output, open_failure(output));
    EXPECT_EQ(read_bytes(path("in.txt")), "A\n\nB\n");
  }
}

TEST_F(WindowsTool, RefusesAnOutputSomeoneElseWrites) {
  write_bytes(path("busy.txt"), "busy");
  // This handle lets others read and write, so a refusal can only come from the sharing the tool
  // itself asks for. It must stay open across both runs, since the conflict ends when it is
  // closed.
  HANDLE writer = CreateFileW(std::filesystem::path(path("busy.txt")).wstring().c_str(),
                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ToolResult result = run({"in.txt", "busy.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("busy.txt"));
  result = run({"busy.txt", "out.txt"});  // nor read what someone is writing
  EXPECT_EQ(result.status, 8);
  // A refused input must not leave an empty output file behind.
  EXPECT_FALSE(file_exists(path("out.txt")));
  CloseHandle(writer);
  EXPECT_EQ(read_bytes(path("busy.txt")), "busy");
}

TEST_F(WindowsTool, RefusesReadOnlyFilesAndDirectories) {
  write_bytes(path("locked.txt"), "old");
  SetFileAttributesW(std::filesystem::path(path("locked.txt")).wstring().c_str(),
                     FILE_ATTRIBUTE_READONLY);
  std::filesystem::create_directories(path("folder"));
  for (const char* output : {"locked.txt", "folder"}) {
    ToolResult result = run({"in.txt", output});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, open_failure(output));
  }
  EXPECT_EQ(read_bytes(path("locked.txt")), "old");
  EXPECT_EQ(run({"folder", "out.txt"}).output, open_failure("folder"));
  // Windows will not delete a file while it is marked read-only, so the mark is cleared before the
  // scratch directory goes away.
  SetFileAttributesW(std::filesystem::path(path("locked.txt")).wstring().c_str(),
                     FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsTool, NamesOutsideAscii) {
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \x9f escape.
  const std::string name = "gr\xc3\xbc\xc3\x9f" "e.txt";  // grüße.txt in UTF-8
  // u8path is needed because a plain narrow string would be read in the system code page, giving a
  // different file name.
  std::filesystem::copy_file(path("in.txt"), std::filesystem::u8path(path(name)));
  ToolResult result = run({name, "\xc3\xa9t\xc3\xa9.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report(name, 5, "\xc3\xa9t\xc3\xa9.txt", 7));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path("\xc3\xa9t\xc3\xa9.txt"))));
}

TEST_F(WindowsTool, CommandLineQuotingThroughCmd) {
  const std::string shell = command_interpreter_path();
  if (shell.empty()) GTEST_SKIP() << "no command interpreter in this Windows installation";
  const std::string cmd = "\"" + shell + "\" /c ";
  write_bytes(path("my notes.txt"), "n\n");
  ToolResult result;
  try {
    // The interpreter strips the outermost pair of quotes after /c, so the whole command is
    // wrapped in an extra pair and the quotes around each name survive.
    result = run_command_line(dir.path(),
                              cmd + "\"\"" + tool_path() + "\" \"my notes.txt\" \"out file.txt\"\"");
  } catch (const std::runtime_error& error) {
    // The interpreter is the installation's, not ours: without it there is nothing to check.
    GTEST_SKIP() << "the command interpreter does not start: " << error.what();
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report("my notes.txt", 2, "out file.txt", 3));
  EXPECT_EQ(read_bytes(path("out file.txt")), "n\r\n");

  // An empty quoted argument is an argument: the output path is empty.
  result = run_command_line(dir.path(), cmd + "\"\"" + tool_path() + "\" \"my notes.txt\" \"\"\"");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure(""));
}

TEST_F(WindowsTool, CommandLineQuotingOfItsOwn) {
  // Quotes inside a word, and a doubled quote, by the tool's own rule.
  write_bytes(path("my notes.txt"), "n\n");
  const std::string tool = "\"" + tool_path() + "\" ";
  // The first word joins into my notes.txt. In the second, the doubled quote closes and reopens
  // the quoting without adding a character, giving xy.txt.
  ToolResult result = run_command_line(dir.path(), tool + "my\" \"notes.txt \"x\"\"y.txt\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report("my notes.txt", 2, "xy.txt", 3));

  // An empty quoted argument is an argument.
  result = run_command_line(dir.path(), tool + "\"my notes.txt\" \"\"");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure(""));
}

TEST_F(WindowsTool, InteractiveModeFromAFileAndAPipe) {
  ScratchDirectory answers_dir;
  const std::string answers = answers_dir / "answers";
  write_bytes(answers, "missing.txt\r\nin.txt\r\nout.txt\r\n");
  ToolResult result = run({}, {ToolInput::FILE_PATH, answers});
  EXPECT_EQ(result.status, 0);
  // The failed name is asked for again, and the retry message has no line end of its own because
  // the next prompt starts with one.
  EXPECT_EQ(result.output, BANNER + "\r\nEnter path/name of input file: " +
                               "Unable to open file missing.txt. Please try again." +
                               "\r\nEnter path/name of input file: " +
                               "\r\nEnter path/name of output file: " +
                               report("in.txt", 5, "out.txt", 7).substr(BANNER.size()));
  EXPECT_EQ(read_bytes(path("out.txt")), "A\r\n\nB\r\n");

  // Removes the earlier result, so that the checks below show whether these runs created a file.
  std::filesystem::remove(path("out.txt"));
  // The input name is accepted without a line end, as the second prompt shows; that prompt then
  // finds no answer and the run fails.
  result = run({}, {ToolInput::PIPE, "in.txt\x1aout.txt\r\n"});  // Ctrl-Z ends input
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + "\r\nEnter path/name of input file: " +
                               "\r\nEnter path/name of output file: ");
  EXPECT_FALSE(file_exists(path("out.txt")));

  // The same two answers would succeed from a file. From a pipe, what arrives along with the first
  // answer does not reach the second prompt.
  result = run({}, {ToolInput::PIPE, "in.txt\r\nout.txt\r\n"});  // the rest is dropped
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(path("out.txt")));
}

}  // namespace
