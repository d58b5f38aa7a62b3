// Runs the built tool as a user would and captures what it does.
#ifndef DORVANEL_TESTS_TOOL_RUNNER_H_
#define DORVANEL_TESTS_TOOL_RUNNER_H_

#include <filesystem>
#include <string>
#include <vector>

struct ToolResult {
  int status = -1;     // exit status, or -1 when the tool did not exit normally
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

// Where standard input comes from.
struct ToolInput {
  enum Kind { NONE, FILE_PATH, PIPE } kind = NONE;  // NONE is /dev/null
  std::string text;  // the file's path, or the bytes written to the pipe
  std::vector<std::string> environment;  // NAME=VALUE entries added for the tool
};

// Runs the tool in `directory` with `arguments` (not including the
// program's name).
ToolResult run_tool(const std::string& directory, const std::vector<std::string>& arguments,
                    const ToolInput& input = {});

// Runs `command` (a program's path, then its arguments) in `directory`.
ToolResult run_command(const std::string& directory, const std::vector<std::string>& command,
                       const ToolInput& input = {});

// Runs a whole command line as the system takes it (Windows only: there
// the command line is one string, and its quoting is the program's own).
ToolResult run_command_line(const std::string& directory, const std::string& command_line,
                            const ToolInput& input = {});

// The same with the command line in UTF-16, which can hold what UTF-8
// cannot, such as an unpaired surrogate (Windows only).
ToolResult run_wide_command_line(const std::string& directory, const std::wstring& command_line,
                                 const ToolInput& input = {});

// The path of the tool under test.
std::string tool_path();

// The line end the tool's standard output carries: "\n" on POSIX, "\r\n"
// on Windows, where standard output is a text stream.
std::string output_line_end();

// The full path of the system's command interpreter (%ComSpec%, else cmd.exe
// in the system directory), or "" when there is none (Windows only).
std::string command_interpreter_path();

// The full path of `program` found on PATH, or "" when it is not there
// (POSIX only).
std::string find_on_path(const std::string& program);

// The NAME=VALUE entry that, in the environment the program tool_path()
// names is started with, preloads `library` into the tool and into no
// program in front of it (POSIX only).
std::string tool_preload_entry(const std::string& library);

// A fresh directory, removed with everything in it at the end of a test.
class ScratchDirectory {
 public:
  ScratchDirectory() : ScratchDirectory(std::filesystem::temp_directory_path()) {}
  // Made inside `parent` (an existing directory) instead of the system's
  // temporary directory.
  explicit ScratchDirectory(const std::filesystem::path& parent);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The file system's path for `name`, a path in UTF-8 as the tool takes it.
std::filesystem::path utf8_path(const std::string& name);

// Files named in UTF-8, written and read byte for byte.
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool file_exists(const std::string& path);

#endif  // DORVANEL_TESTS_TOOL_RUNNER_H_
