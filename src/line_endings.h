// The conversion of a whole file: the span conversion over the two
// streams of a run, block after block.
#ifndef DORVANEL_LINE_ENDINGS_H_
#define DORVANEL_LINE_ENDINGS_H_

#include <cstdint>

#include "file_stream.h"

// What one conversion handled. 64-bit so that inputs beyond 4 GiB are
// counted truly.
struct ConversionCounts {
  std::uint64_t bytes_read = 0;     // bytes taken from the input file
  std::uint64_t bytes_written = 0;  // bytes handed to the output file
};

// Copies the input stream to the output stream to the input's end,
// converting line ends, and returns what it read and wrote. Stops early
// when a read or a write fails; the caller sees that in the streams.
ConversionCounts convert_line_endings(InputStream& input, OutputStream& output);

#endif  // DORVANEL_LINE_ENDINGS_H_
