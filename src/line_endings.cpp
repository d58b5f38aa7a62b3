#include "line_endings.h"

std::size_t convert_block_scalar(const unsigned char* input, std::size_t size,
                                 unsigned char* output, bool& cr_due) {
  unsigned char* out = output;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char byte = input[i];
    if (byte != '\n') {
      cr_due = true;
    } else if (cr_due) {
      *out++ = '\r';  // the first LF of a run
      cr_due = false;
    }
    *out++ = byte;
  }
  return static_cast<std::size_t>(out - output);
}

ConversionCounts convert_line_endings(InputStream& input, OutputStream& output) {
  ConversionCounts counts;
  bool cr_due = true;  // carried across blocks: a run of LFs may span two
  unsigned char converted[2 * STREAM_BUFFER_SIZE + CONVERT_OUTPUT_SLACK];
  for (;;) {
    auto block = take_input_block(input);
    if (block.empty()) break;
    std::size_t size = convert_block(block.data(), block.size(), converted, cr_due);
    put_bytes(output, converted, size);
    if (output.failed) break;
    counts.bytes_read += block.size();
    counts.bytes_written += size;
  }
  return counts;
}
