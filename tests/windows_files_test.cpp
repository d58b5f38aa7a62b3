// The tool on Windows file systems: drive letters, the spellings of one
// file, and files that another program holds open for writing, among them
// the file standard output is redirected to.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/directory_names.h"
#include "support/windows_files.h"
#include "support/windows_fixture.h"
#include "support/expected_output.h"
#include "tool_runner.h"
#include "windows_tool_runner.h"

namespace {

using WindowsFiles = WindowsBlackBoxTest;

// An output name without a drive takes what it lacks from the input's path: a bare name gets drive
// and directory, a name with a directory gets the drive alone. The byte counts in the reports
// follow from the line end: "x\n" is 2 bytes, "x\r\n" is 3.
TEST_F(WindowsFiles, CompletesFromDriveAndDirectory) {
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "x\n");
  const std::string input = windows_path("sub\\in.txt");
  // The input must begin with a letter, a colon and a backslash, since its first two characters
  // serve as the drive in the second expectation.
  ASSERT_EQ(input.substr(1, 2), ":\\");
  ToolResult result = run({input, "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            banner(line_end) + report(input, 2, windows_path("sub\\out.txt"), 3, line_end));
  EXPECT_EQ(read_bytes(path("sub/out.txt")), "x\r\n");

  // A relative directory gets only the drive: relative to that drive's current directory.
  std::filesystem::create_directories(path("rel"));
  result = run({input, "rel\\out.txt"});
  EXPECT_EQ(result.status, 0);
  // For an input on C: this is "C:rel\out.txt", with no backslash after the colon, so Windows
  // resolves it from the current directory of that drive.
  EXPECT_EQ(result.output,
            banner(line_end) + report(input, 2, input.substr(0, 2) + "rel\\out.txt", 3, line_end));
  EXPECT_EQ(read_bytes(path("rel/out.txt")), "x\r\n");
}

TEST_F(WindowsFiles, AnExistingOutputIsReplacedKeepingItsAttributes) {
  write_bytes(path("in.txt"), "x\n");
  // Longer than the 3 bytes that replace it, so a leftover tail would fail the content check.
  write_bytes(path("out.txt"), "an old output, longer than the new one");
  const std::wstring output = std::filesystem::path(path("out.txt")).wstring();
  // Setting the hidden attribute alone also clears the archive bit, so finding that bit afterwards
  // shows that it came from the run.
  ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // The index identifies the file behind the name: it would stay the same if the old file were
  // written in place.
  const unsigned long long before = file_index(output);
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path("out.txt")), "x\r\n");
  EXPECT_NE(file_index(output), before) << "a new file took the name";
  EXPECT_NE(GetFileAttributesW(output.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "still hidden";
  EXPECT_NE(GetFileAttributesW(output.c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u) << "marked for archiving, as written";
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}))
      << "nothing is left beside it";
}

// Each spelling leads to the input itself. No "sub" is created here, and none is needed: Windows
// removes "sub\.." from the path as text before it opens the file.
TEST_F(WindowsFiles, RefusesTheInputByAnySpelling) {
  for (const std::string& output :
       {std::string(".\\in.txt"), std::string("IN.TXT"), windows_path("in.txt"),
        std::string("sub\\..\\in.txt")}) {
    ToolResult result = run({"in.txt", output});
    EXPECT_EQ(result.status, 8) << output;
    // The message repeats the name as it was typed, not a resolved form of it.
    EXPECT_EQ(result.output, banner(line_end) + open_failure(output, line_end));
    EXPECT_EQ(read_bytes(path("in.txt")), "A\n\nB\n");
  }
}

TEST_F(WindowsFiles, RefusesAnOutputSomeoneElseWrites) {
  write_bytes(path("busy.txt"), "busy");
  // This handle shares reading and writing, so it does not by itself bar another program from
  // opening the file for either. It has to stay open through both runs.
  HANDLE writer = CreateFileW(std::filesystem::path(path("busy.txt")).wstring().c_str(),
                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ToolResult result = run({"in.txt", "busy.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("busy.txt", line_end));
  result = run({"busy.txt", "out.txt"});  // nor read what someone is writing
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(path("out.txt")));
  CloseHandle(writer);
  EXPECT_EQ(read_bytes(path("busy.txt")), "busy");
}

TEST_F(WindowsFiles, RefusesTheFileStandardOutputGoesTo) {
  // Standard output redirected to out.txt, emptied or appended to, by a shell
  // that lets others write the file too: only the tool's own rule refuses it.
  const std::string messages = banner(line_end) + open_failure("out.txt", line_end);
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? ">>" : ">");
    write_bytes(path("out.txt"), "earlier\r\n");
    // TRUE makes the handle inheritable, so that the tool's process can receive it as its standard
    // output.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE redirected = CreateFileW(std::filesystem::path(path("out.txt")).wstring().c_str(),
                                    GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    ASSERT_NE(redirected, INVALID_HANDLE_VALUE);
    // When appending, this moves past the 9 bytes already there, which the messages would
    // otherwise overwrite; in the emptied file the end is position 0 anyway.
    SetFilePointer(redirected, 0, nullptr, FILE_END);
    ToolResult result = checked(run_tool_with_handles(dir.path(), {"in.txt", "out.txt"},
                                                      {nullptr, redirected}, 60000));
    CloseHandle(redirected);
    EXPECT_EQ(result.status, 8);
    // The messages went into the file, so they are looked for there and not in the captured
    // output.
    EXPECT_EQ(read_bytes(path("out.txt")), (append ? "earlier\r\n" : "") + messages);
    EXPECT_EQ(read_bytes(path("in.txt")), "A\n\nB\n");
  }
}

TEST_F(WindowsFiles, NothingIsSaidOntoTheInput) {
  // Standard output appended to the input, or written over its start: with
  // two arguments even the banner would change it, so nothing is written.
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? ">>" : "1<>");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // Both cases open the input as it is, because CREATE_ALWAYS would empty it before the tool
    // even started.
    HANDLE redirected = CreateFileW(std::filesystem::path(path("in.txt")).wstring().c_str(),
                                    GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(redirected, INVALID_HANDLE_VALUE);
    // Without this the position stays 0, and a banner would overwrite "A\n\nB\n" from its first
    // byte; with it, the file would grow beyond its 5 bytes. The exact comparison below catches
    // either.
    if (append) SetFilePointer(redirected, 0, nullptr, FILE_END);
    ToolResult result = checked(run_tool_with_handles(dir.path(), {"in.txt", "out.txt"},
                                                      {nullptr, redirected}, 60000));
    CloseHandle(redirected);
    // With nothing written, the exit status is what tells the caller of the refusal.
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(read_bytes(path("in.txt")), "A\n\nB\n");
    EXPECT_FALSE(file_exists(path("out.txt")));
  }
}

}  // namespace
