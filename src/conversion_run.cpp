#include "conversion_run.h"

#include <string>
#include <string_view>

#include "dorvanel.h"
#include "file_selection.h"
#include "line_endings.h"
#include "path_completion.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_stream.h"

namespace {

constexpr std::string_view BANNER = "\nUnix-to-OS/2 File Conversion\n";
constexpr std::string_view USAGE =
    "Invalid parameter list. Your command line should be:\n"
    "\tDorvanel <Input file path/name> <Output file path/name>";

// Ends the run with `before`, the path printed literally, and `after`.
[[noreturn]] void fail_on_path(std::string_view before, std::string_view path,
                               std::string_view after) {
  std::string message(before);
  message += path;
  message += after;
  end_process(message, EXIT_FAILURE_STATUS);
}

[[noreturn]] void fail_to_open(std::string_view path) {
  fail_on_path("Unable to open file ", path, ".\n");
}

// Copies `path` into `buffer` whole. False when it does not fit: a cut
// path could name another file, so it is never used.
bool copy_path(std::string_view path, PathBuffer& buffer) {
  if (path.size() > PATH_MAX_CHARACTERS) return false;
  path.copy(buffer, path.size());
  buffer[path.size()] = '\0';
  return true;
}

void open_files_from_arguments(std::string_view input_argument, std::string_view output_argument,
                               PathBuffer& input_path, PathBuffer& output_path,
                               InputStream& input, OutputStream& output) {
  if (!copy_path(input_argument, input_path) || !open_input_stream(input_path, input)) {
    fail_to_open(input_argument);
  }
  if (!copy_path(output_argument, output_path) ||
      !complete_output_path(input_path, output_path)) {
    close_input_stream(input);
    fail_to_open(output_argument);
  }
  if (!open_output_stream(output_path, input, output)) {
    close_input_stream(input);
    fail_to_open(output_path);
  }
}

std::string report(std::string_view input_path, const ConversionCounts& counts,
                   std::string_view output_path) {
  std::string text = "\nNo. of bytes read from ";
  text += input_path;
  text += " was: " + std::to_string(counts.bytes_read) + "\nNo. of bytes written to ";
  text += output_path;
  text += " was: " + std::to_string(counts.bytes_written) + "\n";
  return text;
}

}  // namespace

int run_conversion(const std::vector<std::string>& arguments) {
  // Both streams hold their 8 KiB buffers; static keeps them off the stack.
  static InputStream input;
  static OutputStream output;
  PathBuffer input_path = {};
  PathBuffer output_path = {};

  write_console(BANNER);
  if (arguments.size() == 1) {
    select_input_file(input_path, input);
    select_output_file(input_path, output_path, input, output);
  } else if (arguments.size() == 3) {
    open_files_from_arguments(arguments[1], arguments[2], input_path, output_path, input, output);
  } else {
    end_process(USAGE, EXIT_FAILURE_STATUS);
  }

  ConversionCounts counts = convert_line_endings(input, output);
  if (input.failed) fail_on_path("Unable to read file ", input_path, ".\n");
  if (output.failed) fail_on_path("Unable to write file ", output_path, ".\n");
  close_input_stream(input);
  if (!close_output_stream(output)) fail_on_path("Unable to write file ", output_path, ".\n");
  write_console(report(input_path, counts, output_path));
  return 0;
}

int main(int argc, char** argv) { return run_conversion(process_arguments(argc, argv)); }
