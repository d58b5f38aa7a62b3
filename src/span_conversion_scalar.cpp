// The conversion one byte at a time: the form every processor runs, and
// the reference the vector forms are tested against.
#include "span_conversion.h"

ConvertedSpan convert_span_scalar(const unsigned char* input, std::size_t size,
                                  unsigned char* output, std::size_t room, bool& cr_due) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < size && out < room) {
    unsigned char byte = input[in];
    if (byte == '\n' && cr_due) {
      output[out++] = '\r';  // the first LF of a run; the LF itself goes next
      cr_due = false;
      continue;
    }
    cr_due = byte != '\n';
    output[out++] = byte;
    ++in;
  }
  return {in, out};
}
