// The tool on Windows pipes of the kinds only a program sets up: message
// pipes read in message mode, whose messages may be longer than a read,
// and non-blocking pipes, which report success with nothing written when
// they are full.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/expected_output.h"
#include "support/windows_fixture.h"
#include "tool_runner.h"
#include "windows_tool_runner.h"

namespace {

// A named message pipe: the test writes messages at its server end, and its
// client end, inheritable and in message read mode, is what is read.
class MessagePipe {
 public:
  MessagePipe() {
    static int made = 0;
    const std::wstring name = L"\\\\.\\pipe\\dorvanel-test-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++made);
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                               1 << 16, 1 << 16, 0, nullptr);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // Changing the read mode needs the right to write the handle's attributes.
    client_ = CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherited,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    ready_ = server_ != INVALID_HANDLE_VALUE && client_ != INVALID_HANDLE_VALUE &&
             SetNamedPipeHandleState(client_, &mode, nullptr, nullptr);
  }
  ~MessagePipe() {
    // The client end first: a writer still waiting for its messages to be read stops.
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (writer_.joinable()) writer_.join();
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;

  bool ready() const { return ready_; }
  HANDLE client() const { return client_; }

  // Writes each of `messages` as one message, then disconnects: the reader meets the end.
  void send(std::vector<std::string> messages) {
    writer_ = std::thread([this, messages] {
      for (const std::string& message : messages) {
        DWORD written = 0;
        WriteFile(server_, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
      }
      FlushFileBuffers(server_);  // until the reader has taken everything
      DisconnectNamedPipe(server_);
    });
  }

 private:
  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  bool ready_ = false;
  std::thread writer_;
};

using WindowsPipes = WindowsBlackBoxTest;

TEST_F(WindowsPipes, AFileReadTakesALongMessageInParts) {
  MessagePipe pipe;
  ASSERT_TRUE(pipe.ready());
  pipe.send({std::string(10000, 'm'), "tail"});
  const FileHandle file = reinterpret_cast<FileHandle>(pipe.client());
  unsigned char buffer[8192];
  std::vector<std::ptrdiff_t> counts;
  std::string bytes;
  for (std::ptrdiff_t count = 1; count > 0 && counts.size() < 10;) {
    count = read_file(file, buffer, sizeof buffer);
    counts.push_back(count);
    if (count > 0) bytes.append(reinterpret_cast<const char*>(buffer), count);
  }
  EXPECT_EQ(counts, (std::vector<std::ptrdiff_t>{8192, 1808, 4, 0}));
  EXPECT_TRUE(bytes == std::string(10000, 'm') + "tail") << bytes.size() << " bytes read";
}

TEST_F(WindowsPipes, AnswersInAMessageLongerThanABlock) {
  write_bytes(path("in.txt"), "a\nb\n");
  MessagePipe pipe;
  ASSERT_TRUE(pipe.ready());
  // The first block holds the first answer and what is dropped after it; the
  // rest of the same message holds the second answer.
  std::string first_block = "in.txt\n";
  first_block.resize(4096, '-');
  pipe.send({first_block + "out.txt\n"});
  ToolResult result = checked(run_tool_with_handles(dir.path(), {}, {pipe.client(), nullptr}, 60000));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               report("in.txt", 4, "out.txt", 6, line_end));
  ASSERT_TRUE(file_exists(path("out.txt")));
  EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
}

TEST_F(WindowsPipes, AnEmptyMessageIsNoEndOfInput) {
  // A read that takes an empty message delivers nothing, yet the pipe goes on.
  write_bytes(path("in.txt"), "a\nb\n");
  MessagePipe pipe;
  ASSERT_TRUE(pipe.ready());
  pipe.send({"in.txt\n", "", "out.txt\n"});
  ToolResult result = checked(run_tool_with_handles(dir.path(), {}, {pipe.client(), nullptr}, 60000));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               report("in.txt", 4, "out.txt", 6, line_end));
  EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
}

TEST_F(WindowsPipes, AFullNonBlockingStandardOutputEndsTheRun) {
  // An anonymous pipe nobody reads, made non-blocking and filled: a write
  // then reports success with nothing written.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, &inherited, 4096));
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  DWORD mode = PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(writer, &mode, nullptr, nullptr));
  const std::string filler(1024, 'f');
  for (DWORD written = 1; written > 0;) {
    ASSERT_TRUE(WriteFile(writer, filler.data(), static_cast<DWORD>(filler.size()), &written, nullptr));
  }
  ToolResult result = checked(run_tool_with_handles(dir.path(), {"in.txt", "out.txt"},
                                                    {nullptr, writer}, 60000));
  CloseHandle(writer);
  CloseHandle(reader);
  EXPECT_EQ(result.status, 8);  // at the banner, before any file is opened
  EXPECT_FALSE(file_exists(path("out.txt")));
}

}  // namespace
