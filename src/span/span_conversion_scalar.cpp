// The conversion one byte at a time: the form every processor runs, and
// the reference the vector forms are tested against.
#include "span_conversion.h"

ConvertedSpan convert_span_scalar(const unsigned char* input, std::size_t size,
                                  unsigned char* output, std::size_t room, bool& cr_due) {
  std::size_t in = 0;
  std::size_t out = 0;
  // A local copy: the output bytes could alias `cr_due`, which would make
  // every store reload it.
  bool due = cr_due;
  while (in < size && out < room) {
    unsigned char byte = input[in];
    if (byte == '\n' && due) {
      output[out++] = '\r';  // the first LF of a run; the LF itself goes next
      due = false;
      continue;
    }
    due = byte != '\n';
    output[out++] = byte;
    ++in;
  }
  cr_due = due;
  return {in, out};
}
