// convert_block where no vector form is built: the byte-at-a-time loop.
#include "line_endings.h"

std::size_t convert_block(const unsigned char* input, std::size_t size, unsigned char* output,
                          bool& cr_due) {
  return convert_block_scalar(input, size, output, cr_due);
}
