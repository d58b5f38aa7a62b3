// The conversion: every byte is copied unchanged, and one CR is written
// in front of the first LF of every run of consecutive LFs.
#ifndef DORVANEL_LINE_ENDINGS_H_
#define DORVANEL_LINE_ENDINGS_H_

#include <cstddef>

#include "dorvanel.h"
#include "platform/file_stream.h"

struct ConvertedSpan {
  std::size_t consumed = 0;  // input bytes converted
  std::size_t written = 0;   // output bytes produced
};

// Converts `input` (`size` bytes) into `output` (`room` bytes) until the
// input is used up or the output is full, and says how far it got.
// `cr_due` says whether an LF next in the input gets a CR: true unless the
// byte before it was an LF, or its CR has already been written (a full
// output can part an LF from its CR). It is left as the next call needs
// it. The fastest form this processor has.
ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due);

// The same, one byte at a time: the portable form, and the reference.
ConvertedSpan convert_span_scalar(const unsigned char* input, std::size_t size,
                                  unsigned char* output, std::size_t room, bool& cr_due);

// Copies the input stream to the output stream to the input's end,
// converting line ends, and returns what it read and wrote. Stops early
// when a read or a write fails; the caller sees that in the streams.
ConversionCounts convert_line_endings(InputStream& input, OutputStream& output);

#endif  // DORVANEL_LINE_ENDINGS_H_
