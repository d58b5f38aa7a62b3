// Choosing the two files by asking on the console, for a run started
// without arguments.
#ifndef DORVANEL_FILE_SELECTION_H_
#define DORVANEL_FILE_SELECTION_H_

#include <string_view>

#include "dorvanel.h"
#include "platform/file_stream.h"

// Shows `prompt` and reads one answer into `path`, as typed, up to the
// next line end or the end of console input; `path` is empty when nothing
// was typed. Returns false when the answer was longer than the buffer
// holds: `path` then keeps only its first PATH_MAX_CHARACTERS characters.
bool ask_for_path(std::string_view prompt, PathBuffer& path);

// Asks for the input path until a file opens into `input`. Ends the
// process with EXIT_FAILURE_STATUS on an empty answer.
void select_input_file(PathBuffer& input_path, InputStream& input);

// Asks for the output path, completes each answer from `input_path`, and
// repeats until the completed path opens into `output`. On an empty answer
// closes `input` and ends the process with EXIT_FAILURE_STATUS.
void select_output_file(const PathBuffer& input_path, PathBuffer& output_path,
                        InputStream& input, OutputStream& output);

#endif  // DORVANEL_FILE_SELECTION_H_
