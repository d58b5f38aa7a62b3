#include "line_endings.h"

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

ConversionCounts convert_line_endings(InputStream& input, OutputStream& output) {
  ConversionCounts counts;
  bool cr_due = true;  // carried across blocks: a run of LFs may span two
  for (auto block = take_input_block(input); !block.empty(); block = take_input_block(input)) {
    while (!block.empty()) {
      std::size_t room = 0;
      unsigned char* space = output_space(output, room);
      if (output.failed) return counts;
      ConvertedSpan span = convert_span(block.data(), block.size(), space, room, cr_due);
      commit_output(output, span.written);
      block.remove_prefix(span.consumed);
      counts.bytes_read += span.consumed;
      counts.bytes_written += span.written;
    }
  }
  return counts;
}
