#include "file_selection.h"

#include <string>

#include "path_completion.h"
#include "platform/console.h"
#include "platform/console_input.h"

namespace {

constexpr std::string_view INPUT_PROMPT = "\nEnter path/name of input file: ";
constexpr std::string_view OUTPUT_PROMPT = "\nEnter path/name of output file: ";

void say_unable_to_open(std::string_view path) {
  std::string message = "Unable to open file ";
  message += path;
  message += ". Please try again.";
  write_console(message);
}

}  // namespace

bool ask_for_path(std::string_view prompt, PathBuffer& path) {
  path[0] = '\0';
  write_console(prompt);
  // Drops the line end of the previous answer; before the first question
  // nothing has been received, so nothing is dropped.
  discard_console_input();

  std::size_t length = 0;
  bool fits = true;
  for (int c = peek_console_input(); c != CONSOLE_END && c != '\r' && c != '\n';
       c = peek_console_input()) {
    // An answer too long for the buffer is read to its end but never kept whole.
    if (length < PATH_MAX_CHARACTERS) path[length++] = static_cast<char>(c);
    else fits = false;
    consume_console_input();
  }
  path[length] = '\0';
  return fits;
}

void select_input_file(PathBuffer& input_path, InputStream& input) {
  for (;;) {
    bool fits = ask_for_path(INPUT_PROMPT, input_path);
    if (input_path[0] == '\0') end_process("", EXIT_FAILURE_STATUS);
    if (fits && open_input_stream(input_path, input)) return;
    say_unable_to_open(input_path);
  }
}

void select_output_file(const PathBuffer& input_path, PathBuffer& output_path,
                        InputStream& input, OutputStream& output) {
  for (;;) {
    bool fits = ask_for_path(OUTPUT_PROMPT, output_path);
    if (output_path[0] == '\0') {
      close_input_stream(input);
      end_process("", EXIT_FAILURE_STATUS);
    }
    // A completion that does not fit leaves the answer as typed, and is refused.
    if (fits && complete_output_path(input_path, output_path) &&
        open_output_stream(output_path, input, output)) {
      return;
    }
    say_unable_to_open(output_path);
  }
}
