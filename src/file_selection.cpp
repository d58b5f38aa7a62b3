#include "file_selection.h"

#include "messages.h"
#include "paths.h"

namespace {

constexpr std::string_view INPUT_PROMPT = "\nEnter path/name of input file: ";
constexpr std::string_view OUTPUT_PROMPT = "\nEnter path/name of output file: ";

void say_unable_to_open(std::string_view path) {
  say(with_path("Unable to open file ", path, ". Please try again."));
}

}  // namespace

bool ask_for_path(ConsoleInput& console, std::string_view prompt, PathBuffer& path) {
  path[0] = '\0';
  say(prompt);
  discard_pending_console_input(console);  // the line end of the previous answer
  return read_answer(console, path);
}

void select_input_file(ConsoleInput& console, PathBuffer& input_path, InputStream& input) {
  for (;;) {
    bool usable = ask_for_path(console, INPUT_PROMPT, input_path);
    if (input_path[0] == '\0' && usable) fail("");  // an empty answer ends the run, silently
    if (usable && open_input_stream(input_path, input)) return;
    say_unable_to_open(input_path);
  }
}

void select_output_file(ConsoleInput& console, const PathBuffer& input_path,
                        PathBuffer& output_path, InputStream& input, OutputStream& output) {
  for (;;) {
    bool usable = ask_for_path(console, OUTPUT_PROMPT, output_path);
    if (output_path[0] == '\0' && usable) {
      close_input_stream(input);
      fail("");
    }
    // A completion that does not fit leaves the answer as typed, and is refused.
    if (usable && complete_output_path(input_path, output_path) &&
        open_output_stream(output_path, input, output)) {
      return;
    }
    say_unable_to_open(output_path);
  }
}
