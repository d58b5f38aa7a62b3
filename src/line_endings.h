// The conversion: every byte is copied unchanged, and one CR is written
// in front of the first LF of every run of consecutive LFs.
#ifndef DORVANEL_LINE_ENDINGS_H_
#define DORVANEL_LINE_ENDINGS_H_

#include "dorvanel.h"
#include "platform/file_stream.h"

// Copies the input stream to the output stream to the input's end,
// converting line ends, and returns what it read and wrote. Stops early
// when a read or a write fails; the caller sees that in the streams.
ConversionCounts convert_line_endings(InputStream& input, OutputStream& output);

#endif  // DORVANEL_LINE_ENDINGS_H_
