// The tool's input and output without its conversion: the floor a run can
// reach. Reads INPUT through the tool's own streams and writes exactly
// OUTPUT_SIZE bytes (the size of the tool's output for that input) to
// OUTPUT, each input block copied and topped up with its share of the
// extra bytes, so that the reads and the writes are the tool's own.
//
//   dorvanel_io_floor INPUT INPUT_SIZE OUTPUT OUTPUT_SIZE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_stream.h"

namespace {

// Writes `count` bytes of `block` (repeated as needed) to the output.
bool write_copies(OutputStream& output, std::basic_string_view<unsigned char> block, std::size_t count) {
  std::size_t from = 0;
  while (count > 0) {
    std::size_t room = 0;
    unsigned char* space = output_space(output, room);
    if (output.failed) return false;
    std::size_t piece = count < room ? count : room;
    if (piece > block.size() - from) piece = block.size() - from;
    std::memcpy(space, block.data() + from, piece);
    commit_output(output, piece);
    from = (from + piece) % block.size();
    count -= piece;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: io_floor INPUT INPUT_SIZE OUTPUT OUTPUT_SIZE\n");
    return 2;
  }
  static InputStream input;
  static OutputStream output;
  if (!open_input_stream(argv[1], input) || !open_output_stream(argv[3], input, output)) {
    std::fprintf(stderr, "io_floor: cannot open %s or %s\n", argv[1], argv[3]);
    return 1;
  }
  const unsigned long long input_size = std::strtoull(argv[2], nullptr, 10);
  const unsigned long long output_size = std::strtoull(argv[4], nullptr, 10);
  unsigned long long read = 0;
  unsigned long long written = 0;
  for (auto block = take_input_block(input); !block.empty(); block = take_input_block(input)) {
    read += block.size();
    // The output's share for the input read so far: the extra bytes are
    // spread evenly over the input.
    unsigned long long due = input_size > 0 ? output_size * read / input_size : output_size;
    if (due > output_size) due = output_size;
    if (due > written) {
      // At most a block and its share of the extra bytes: it fits a size_t.
      if (!write_copies(output, block, static_cast<std::size_t>(due - written))) return 1;
      written = due;
    }
  }
  if (input.failed) return 1;
  close_input_stream(input);
  return close_output_stream(output) ? 0 : 1;
}
