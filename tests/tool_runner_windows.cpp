// Running the tool on Windows (and under Wine): CreateProcessW with one
// command line, standard input from a file or a pipe, or standard handles
// of the caller's own.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/utf8_windows.h"
#include "tool_runner.h"
#include "windows_tool_runner.h"

namespace {

// Quotes one argument so that the usual splitting rule gives it back.
std::string quoted(const std::string& argument) {
  // An empty argument has to be quoted too, or it would vanish from the command line. Backslashes
  // alone need no quoting: a\b comes back unchanged.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so a run of them is held back until the
    // next character is known. Before a quote the run is doubled and one more escapes the quote:
    // a\"b has a run of 1 and gets 2 * 1 + 1 = 3 backslashes. Before any other character the run
    // is copied as it was.
    result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  // A run at the end stands before the closing quote and is doubled, so that it doesn't escape
  // that quote.
  result.append(2 * backslashes, '\\');
  return result + "\"";
}

// Reads until ReadFile fails, which on a pipe happens once the last write handle is closed. A
// write end left open in this process would therefore keep the loop waiting.
std::string read_all(HANDLE pipe) {
  std::string text;
  char chunk[4096];
  DWORD count = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &count, nullptr) && count > 0) text.append(chunk, count);
  return text;
}

// Starts `command_line` in `directory` with standard input from `input`
// (or the caller's handle), standard output to a pipe read here (or the
// caller's handle) and standard error to a pipe read here; waits for its
// end for at most `limit_ms`.
ToolResult run_process(const std::string& directory, const std::wstring& command_line,
                       const ToolInput& input, const StandardHandles& handles, DWORD limit_ms) {
  // The child can use only inheritable handles as its standard ones. Both ends of a pipe get this
  // attribute, so this process's own end has it removed after each creation.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = handles.output, err_read, err_write;
  HANDLE in_read = handles.input, in_write = nullptr;
  if (!CreatePipe(&err_read, &err_write, &inherited, 0) ||
      (!handles.output && !CreatePipe(&out_read, &out_write, &inherited, 0))) {
    throw std::runtime_error("CreatePipe");
  }
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  if (out_read) SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  if (handles.input) {
    // The caller's own.
  } else if (input.kind == ToolInput::PIPE) {
    if (!CreatePipe(&in_read, &in_write, &inherited, 1 << 16)) throw std::runtime_error("CreatePipe");
    // A child that inherited this write end would hold its own standard input open and never see
    // its end.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  } else {
    std::wstring name = input.kind == ToolInput::FILE_PATH ? wide_from_utf8(input.text) : L"NUL";
    in_read = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in_read == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + input.text);
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may modify the command line buffer, so it gets a writable copy.
  std::wstring line = command_line;
  std::wstring cwd = wide_from_utf8(directory);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                      &startup, &process)) {
    throw std::runtime_error("CreateProcessW failed (error " + std::to_string(GetLastError()) +
                             ") for " + utf8_from_wide(command_line));
  }
  // The child has its own copies by now. The caller's handles stay open, as they are the caller's
  // to close.
  CloseHandle(err_write);
  if (!handles.output) CloseHandle(out_write);
  if (!handles.input) CloseHandle(in_read);
  if (in_write) {
    DWORD written = 0;
    WriteFile(in_write, input.text.data(), static_cast<DWORD>(input.text.size()), &written, nullptr);
    // Closing the write end is what tells the child that its input is over.
    CloseHandle(in_write);
  }

  ToolResult result;
  // Both read apart from the wait: a tool that never ends never closes them.
  std::thread errors([&] { result.errors = read_all(err_read); });
  std::thread output([&] {
    if (out_read) result.output = read_all(out_read);
  });
  bool ended = WaitForSingleObject(process.hProcess, limit_ms) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  errors.join();
  output.join();
  // TerminateProcess only starts the ending, so the exit code is read after this second wait. It
  // returns at once when the process had already ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // A run stopped at the limit reports -1, not the 1 given to TerminateProcess. Exit codes above
  // INT_MAX turn negative: 0xC000013A becomes -1073741510.
  result.status = ended ? static_cast<int>(status) : -1;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (out_read) CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

}  // namespace

std::string tool_path() {
  // Built on the Linux side of Wine: its / is the drive Z:.
  std::string path = DORVANEL_BINARY;
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  return path;
}

std::string output_line_end() { return "\r\n"; }

std::string command_interpreter_path() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD size = GetEnvironmentVariableW(L"ComSpec", buffer, MAX_PATH + 1);
  std::wstring path;
  // On success the size leaves out the terminating null. It is 0 when the variable is missing, and
  // the needed size, above MAX_PATH, when the buffer is too small; both go to the system directory
  // instead.
  if (size > 0 && size <= MAX_PATH) {
    path.assign(buffer, size);
  } else {
    size = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (size == 0 || size > MAX_PATH) return {};
    path.assign(buffer, size);
    path += L"\\cmd.exe";
  }
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return utf8_from_wide(path);
}

ToolResult run_command(const std::string& directory, const std::vector<std::string>& command,
                       const ToolInput& input) {
  std::string line;
  // An empty line marks the first argument, which gets no space before it. That holds even for an
  // empty first argument, since its quoted form is two quotes.
  for (const std::string& argument : command) line += (line.empty() ? "" : " ") + quoted(argument);
  return run_command_line(directory, line, input);
}

ToolResult run_command_line(const std::string& directory, const std::string& command_line,
                            const ToolInput& input) {
  return run_wide_command_line(directory, wide_from_utf8(command_line), input);
}

ToolResult run_wide_command_line(const std::string& directory, const std::wstring& command_line,
                                 const ToolInput& input) {
  return run_process(directory, command_line, input, {}, INFINITE);
}

ToolResult run_tool_with_handles(const std::string& directory,
                                 const std::vector<std::string>& arguments,
                                 const StandardHandles& handles, DWORD limit_ms) {
  // The process is created without a separate application name, so Windows takes the program from
  // the start of this line; quoting keeps a path with blanks in one piece.
  std::wstring line = wide_from_utf8(quoted(tool_path()));
  for (const std::string& argument : arguments) line += L" " + wide_from_utf8(quoted(argument));
  return run_process(directory, line, {}, handles, limit_ms);
}
