// The conversion: every byte is copied unchanged, and one CR is written
// in front of the first LF of every run of consecutive LFs.
#ifndef DORVANEL_LINE_ENDINGS_H_
#define DORVANEL_LINE_ENDINGS_H_

#include <cstddef>

#include "dorvanel.h"
#include "platform/file_stream.h"

// Converts `size` bytes of `input` into `output`, which has room for
// 2 * `size` bytes, and returns the number of bytes written there.
// `cr_due` says whether an LF at the start gets a CR (true unless the
// byte before was an LF); it is left as the next block needs it.
std::size_t convert_block(const unsigned char* input, std::size_t size, unsigned char* output,
                          bool& cr_due);

// Copies the input stream to the output stream to the input's end,
// converting line ends, and returns what it read and wrote. Stops early
// when a read or a write fails; the caller sees that in the streams.
ConversionCounts convert_line_endings(InputStream& input, OutputStream& output);

#endif  // DORVANEL_LINE_ENDINGS_H_
