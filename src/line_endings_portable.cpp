// convert_span where no vector form is built: the byte-at-a-time loop.
#include "line_endings.h"

ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due) {
  return convert_span_scalar(input, size, output, room, cr_due);
}
