// The Windows build opens exactly the name it is given, or none: names
// that are no valid UTF-8 or UTF-16, stream names, named pipes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/directory_names.h"
#include "support/windows_fixture.h"
#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

const std::string CRLF = "\r\n";
const std::string BANNER = banner(CRLF);
const std::string INPUT_PROMPT = input_prompt(CRLF);
const std::string OUTPUT_PROMPT = output_prompt(CRLF);

// "caf\uFFFD.txt": what a careless conversion makes of a name it cannot read.
const std::string REPLACED_NAME = "caf\xEF\xBF\xBD.txt";

// A file whose name is `name` in UTF-8, whatever the code page.
void write_named(const std::string& directory, const std::string& name, const std::string& bytes) {
  std::ofstream file(std::filesystem::path(directory) / std::filesystem::u8path(name),
                     std::ios::binary | std::ios::trunc);
  file << bytes;
}

class WindowsNames : public WindowsBlackBoxTest {
 protected:
  // The names in the directory, as the system lists them, in UTF-8.
  std::vector<std::string> names() const { return names_in(dir.path()); }
};

TEST_F(WindowsNames, AnswersThatAreNoUtf8AreRefused) {
  write_named(dir.path(), REPLACED_NAME, "not this one\n");
  // caf\xE9 is Latin-1, not UTF-8: it names no file, least of all caf\uFFFD.
  ToolResult result = answer_from_file("caf\xE9.txt\r\nin.txt\r\ncaf\xE9.bak\r\n\r\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + open_retry("caf\xE9.txt") + INPUT_PROMPT +
                               OUTPUT_PROMPT + open_retry("caf\xE9.bak") + OUTPUT_PROMPT);
  EXPECT_EQ(names(), (std::vector<std::string>{REPLACED_NAME, "in.txt"}));
}

TEST_F(WindowsNames, UnpairedSurrogatesOnTheCommandLineAreRefused) {
  write_named(dir.path(), REPLACED_NAME, "not this one\n");
  const std::wstring tool = L"\"" + std::filesystem::path(tool_path()).wstring() + L"\" ";

  // Shown as the three bytes the lone surrogate would take: no valid UTF-8.
  ToolResult result = checked(run_wide_command_line(dir.path(), tool + L"caf\xD800.txt out.txt"));
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + open_failure("caf\xED\xA0\x80.txt", CRLF));

  result = checked(run_wide_command_line(dir.path(), tool + L"in.txt caf\xDC00.txt"));
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + open_failure("caf\xED\xB0\x80.txt", CRLF));
  EXPECT_EQ(names(), (std::vector<std::string>{REPLACED_NAME, "in.txt"}));

  // A whole pair is one character, and fine.
  result = checked(run_wide_command_line(dir.path(), tool + L"in.txt \xD83D\xDE00.txt"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + report("in.txt", 5, "\xF0\x9F\x98\x80.txt", 7, CRLF));
}

TEST_F(WindowsNames, AColonIsADriveMarkOrRefused) {
  // in.txt:x would be a stream of the input itself.
  for (const std::string& output : {std::string("in.txt:x"), std::string("in.txt::$DATA"),
                                    windows_path("in.txt:x"), std::string("sub:dir\\out.txt")}) {
    ToolResult result = run({"in.txt", output});
    EXPECT_EQ(result.status, 8) << output;
    EXPECT_EQ(result.output, BANNER + open_failure(output, CRLF));
  }
  EXPECT_EQ(read_bytes(path("in.txt")), "A\n\nB\n");
  EXPECT_EQ(names(), std::vector<std::string>{"in.txt"});

  const std::string drive = windows_dir.substr(0, 2);
  for (const std::string& output : {windows_path("full.txt"), drive + "relative.txt",
                                    "\\\\?\\" + windows_path("prefixed.txt")}) {
    ToolResult result = run({"in.txt", output});
    EXPECT_EQ(result.status, 0) << output;
    EXPECT_EQ(result.output, BANNER + report("in.txt", 5, output, 7, CRLF));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"full.txt", "in.txt", "prefixed.txt", "relative.txt"}));
}

TEST_F(WindowsNames, HiddenAndSystemOutputsAreReplaced) {
  write_bytes(path("out.txt"), "old and longer content");
  const std::wstring name = std::filesystem::path(path("out.txt")).wstring();
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ToolResult result = run({"in.txt", "out.txt"});
  SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path("out.txt")), "A\r\n\nB\r\n");
}

TEST_F(WindowsNames, NamedPipeInputEndsWhenItsWriterDisconnects) {
  std::random_device random;
  const std::string name = "\\\\.\\pipe\\dorvanel-test-" + std::to_string(random());
  HANDLE server = CreateNamedPipeW(std::filesystem::path(name).wstring().c_str(),
                                   PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                                   1 << 16, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::thread writer([server] {
    if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    DWORD written = 0;
    WriteFile(server, "A\n\nB\n", 5, &written, nullptr);
    FlushFileBuffers(server);  // waits until the reader has everything
    DisconnectNamedPipe(server);
  });
  ToolResult result = run({name, windows_path("out.txt")});
  // Should the tool never have connected, connecting here lets the writer finish.
  HANDLE unblock = CreateFileW(std::filesystem::path(name).wstring().c_str(), GENERIC_READ, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (unblock != INVALID_HANDLE_VALUE) CloseHandle(unblock);
  writer.join();
  CloseHandle(server);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + report(name, 5, windows_path("out.txt"), 7, CRLF));
  EXPECT_EQ(read_bytes(path("out.txt")), "A\r\n\nB\r\n");
}

// `count` copies of `character`.
std::string repeated(const std::string& character, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text;
}

const std::string CJK = "\xE8\xAA\x9E";          // one UTF-16 unit, 3 bytes
const std::string E_ACUTE = "\xC3\xA9";           // one UTF-16 unit, 2 bytes
const std::string EMOJI = "\xF0\x9F\x98\x80";    // a surrogate pair: 2 units, 4 bytes

TEST_F(WindowsNames, LengthIsCountedInUtf16Units) {
  // 167 characters, 487 bytes of UTF-8: Windows takes it, so the tool does.
  const std::string directory = repeated(CJK, 80) + "\\" + repeated(CJK, 80);
  std::filesystem::create_directories(std::filesystem::u8path(path(directory)));
  const std::string output = directory + "\\x.txt";
  ToolResult result = run({"in.txt", output});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + report("in.txt", 5, output, 7, CRLF));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path(output))));

  // The limit stays at 259 characters: 260 are refused whole.
  const std::string too_long = directory + "\\" + std::string(94, 'x') + ".txt";
  result = run({"in.txt", too_long});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + open_failure(too_long, CRLF));
}

TEST_F(WindowsNames, LongAnswersAreCountedInUtf16UnitsAndQuotedWhole) {
  // 135 characters, 265 bytes.
  const std::string directory = repeated(E_ACUTE, 100);
  std::filesystem::create_directories(std::filesystem::u8path(path(directory)));
  const std::string output = directory + "\\" + repeated(E_ACUTE, 30) + ".txt";
  // Too long, so refused; the message shows the whole characters that fit.
  const std::string pair_beyond = std::string(258, 'a') + EMOJI;  // 260 units
  const std::string many = repeated(CJK, 300);
  ToolResult result =
      answer_from_file(pair_beyond + "\r\n" + many + "\r\nin.txt\r\n" + output + "\r\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, BANNER + INPUT_PROMPT + open_retry(std::string(258, 'a')) +
                               INPUT_PROMPT + open_retry(repeated(CJK, 259)) + INPUT_PROMPT +
                               OUTPUT_PROMPT + report("in.txt", 5, output, 7, CRLF));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path(output))));
}

}  // namespace
