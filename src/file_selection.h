// Choosing the two files by asking on the console, for a run started
// without arguments.
#ifndef DORVANEL_FILE_SELECTION_H_
#define DORVANEL_FILE_SELECTION_H_

#include <string_view>

#include "console_input.h"
#include "file_stream.h"
#include "path_buffer.h"

// Shows `prompt`, drops what is left of the previous answer, and reads
// one answer into `path` (empty when nothing was typed). False when the
// answer cannot name a file as it stands (see read_answer).
[[nodiscard]] bool ask_for_path(ConsoleInput& console, std::string_view prompt, PathBuffer& path);

// Asks for the input path until a file opens into `input`. Ends the
// process with EXIT_FAILURE_STATUS on an empty answer.
void select_input_file(ConsoleInput& console, PathBuffer& input_path, InputStream& input);

// Asks for the output path, completes each answer from `input_path`, and
// repeats until the completed path opens into `output`. On an empty answer
// closes `input` and ends the process with EXIT_FAILURE_STATUS.
void select_output_file(ConsoleInput& console, const PathBuffer& input_path,
                        PathBuffer& output_path, InputStream& input, OutputStream& output);

#endif  // DORVANEL_FILE_SELECTION_H_
