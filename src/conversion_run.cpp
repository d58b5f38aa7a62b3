/*
 * Takes one run from the argument list to its closing report. The argument count picks the way the
 * two files are opened: by questions on the console, or from two arguments; any other count ends
 * in the usage text. Both ways fill the same two paths and streams, which run_conversion owns and
 * then hands to convert_and_report. Failures don't travel back as return values: fail and
 * end_process end the process on the spot, so each step can rely on the ones before it.
 */
#include "conversion_run.h"

#include <string>
#include <string_view>

#include "console_input.h"
#include "file_selection.h"
#include "file_stream.h"
#include "line_endings.h"
#include "messages.h"
#include "path_buffer.h"
#include "paths.h"
#include "platform/console.h"
#include "platform/ending.h"
#include "platform/process_arguments.h"

namespace {

constexpr std::string_view BANNER = "\nUnix-to-OS/2 File Conversion\n";
constexpr std::string_view USAGE =
    "Invalid parameter list. Your command line should be:\n"
    "\tDorvanel <Input file path/name> <Output file path/name>";

[[noreturn]] void fail_to_open(std::string_view path) {
  fail(with_path("Unable to open file ", path, ".\n"));
}

// Standard output may be the input's own file (`1<>in.txt`, `>>in.txt`):
// then even the banner would change the input. Nothing at all is said.
void refuse_standard_output_onto_input(std::string_view input_argument) {
  // Copied into a string because a view need not end in the zero that c_str() supplies.
  std::string name(name_to_open(input_argument));
  if (!name.empty() && standard_output_writes_to(name.c_str())) end_process(EXIT_FAILURE_STATUS);
}

void open_files_from_arguments(std::string_view input_argument, std::string_view output_argument,
                               PathBuffer& input_path, PathBuffer& output_path,
                               InputStream& input, OutputStream& output) {
  // A path that does not fit is refused before anything is opened. The message names the argument
  // itself, since input_path may not hold it.
  if (!copy_path(input_argument, input_path) || !open_input_stream(input_path, input)) {
    fail_to_open(input_argument);
  }
  // Completion draws on input_path, so the input has to be handled first.
  if (!copy_path(output_argument, output_path) ||
      !complete_output_path(input_path, output_path)) {
    close_input_stream(input);
    fail_to_open(output_argument);
  }
  // From here on the message names the completed path, the one that was actually tried.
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

// The conversion proper, once both files are open; then the report.
void convert_and_report(const PathBuffer& input_path, const PathBuffer& output_path,
                        InputStream& input, OutputStream& output) {
  ConversionCounts counts = convert_line_endings(input, output);
  // The conversion stops early on an error and leaves it only in the stream flags, so both are
  // looked at before the counts are used.
  if (input.failed) fail(with_path("Unable to read file ", input_path, ".\n"));
  if (output.failed) fail(with_path("Unable to write file ", output_path, ".\n"));
  close_input_stream(input);
  // Closing writes what is still buffered and puts the output in place, so a write error can first
  // show here. The report waits for it and never announces an output that was not finished.
  if (!close_output_stream(output)) fail(with_path("Unable to write file ", output_path, ".\n"));
  say(report(input_path, counts, output_path));
}

}  // namespace

int run_conversion(const std::vector<std::string>& arguments) {
  PathBuffer input_path = {};
  PathBuffer output_path = {};
  InputStream input;
  OutputStream output;

  prepare_console();
  // Three entries are the program's name and two paths. This check has to come before the banner,
  // the first thing written.
  if (arguments.size() == 3) refuse_standard_output_onto_input(arguments[1]);
  say(BANNER);
  if (arguments.size() == 1) {
    ConsoleInput console;
    console.source = standard_input_source();
    console.read_block = read_standard_input;
    select_input_file(console, input_path, input);
    select_output_file(console, input_path, output_path, input, output);
  } else if (arguments.size() == 3) {
    open_files_from_arguments(arguments[1], arguments[2], input_path, output_path, input, output);
  } else {
    fail(USAGE);
  }
  convert_and_report(input_path, output_path, input, output);
  return 0;
}

int main(int argc, char** argv) { return run_conversion(process_arguments(argc, argv)); }
