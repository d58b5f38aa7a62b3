// The conversion: every byte is copied unchanged, and one CR is written
// in front of the first LF of every run of consecutive LFs.
#ifndef DORVANEL_LINE_ENDINGS_H_
#define DORVANEL_LINE_ENDINGS_H_

#include <cstddef>

#include "dorvanel.h"
#include "platform/file_stream.h"

// Extra bytes past the converted bytes that convert_block may scribble on.
constexpr std::size_t CONVERT_OUTPUT_SLACK = 16;

// Converts `size` bytes of `input` into `output`, which has room for
// 2 * `size` + CONVERT_OUTPUT_SLACK bytes, and returns the number of
// converted bytes. `cr_due` says whether an LF at the start gets a CR
// (true unless the byte before was an LF); it is left as the next block
// needs it. The fastest form this processor has.
std::size_t convert_block(const unsigned char* input, std::size_t size, unsigned char* output,
                          bool& cr_due);

// The same, one byte at a time: the portable form, and the reference.
std::size_t convert_block_scalar(const unsigned char* input, std::size_t size,
                                 unsigned char* output, bool& cr_due);

// Copies the input stream to the output stream to the input's end,
// converting line ends, and returns what it read and wrote. Stops early
// when a read or a write fails; the caller sees that in the streams.
ConversionCounts convert_line_endings(InputStream& input, OutputStream& output);

#endif  // DORVANEL_LINE_ENDINGS_H_
