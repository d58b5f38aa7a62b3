/*
 * Pumps input blocks through convert_span into the output buffer, counting consumed and written
 * bytes separately because the two differ once line ends are converted.
 */
#include "line_endings.h"

#include "span/span_conversion.h"

ConversionCounts convert_line_endings(InputStream& input, OutputStream& output) {
  ConversionCounts counts;
  bool cr_due = true;  // carried across blocks: a run of LFs may span two
  for (auto block = take_input_block(input); !block.empty(); block = take_input_block(input)) {
    // One block can take several spans, since the output buffer may fill before the block is used
    // up.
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
