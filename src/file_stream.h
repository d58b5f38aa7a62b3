// Fully buffered byte streams over the two files of a run, opened by the
// tool's rules for names. Every read request and every write but the last
// is STREAM_BUFFER_SIZE bytes; the rest is written when the output closes.
#ifndef DORVANEL_FILE_STREAM_H_
#define DORVANEL_FILE_STREAM_H_

#include <cstddef>
#include <string_view>

#include "platform/file_system.h"
#include "platform/output_file.h"

// Size of each stream's buffer, and so of every read request and of
// every write except the last.
constexpr std::size_t STREAM_BUFFER_SIZE = 8192;

struct InputStream {
  FileHandle file = NO_FILE;
  std::size_t position = 0;  // next unconsumed byte of `buffer`
  std::size_t length = 0;    // bytes of `buffer` filled by the last read
  bool at_end = false;       // a read delivered nothing
  bool failed = false;       // a read failed; treated as the end
  alignas(4096) unsigned char buffer[STREAM_BUFFER_SIZE];  // page-aligned: faster system copies
};

struct OutputStream {
  OutputFile file;
  std::size_t length = 0;  // bytes waiting in `buffer`
  bool failed = false;     // a write failed; later bytes are dropped
  alignas(4096) unsigned char buffer[STREAM_BUFFER_SIZE];  // page-aligned: faster system copies
};

// Opens `path` as the input, by its name_to_open. False on any failure.
[[nodiscard]] bool open_input_stream(std::string_view path, InputStream& stream);

// Opens `path` as the output, by its name_to_open; the open input is
// never accepted as the output, by whatever name. False on any failure.
[[nodiscard]] bool open_output_stream(std::string_view path, const InputStream& input, OutputStream& stream);

// The unconsumed bytes of the input, reading the next block when none are
// left; marks them consumed. Empty at the end of the input or after a
// read error.
std::basic_string_view<unsigned char> take_input_block(InputStream& stream);

// The free part of the output buffer, and its size in `room`; a full
// buffer is written out first, so call it only when a byte follows. On a
// failed write `stream.failed` is set and `room` is 0.
unsigned char* output_space(OutputStream& stream, std::size_t& room);

// Takes `count` bytes, written into the space output_space gave, as output.
void commit_output(OutputStream& stream, std::size_t count);

// Closes the input. Nothing read can be lost by then, so a failed close
// is not a failure of the run.
void close_input_stream(InputStream& stream);

// Writes the rest of the buffer, closes the output and puts it in place
// under its name. False if any write of the stream, the close or the
// naming failed; an existing output is then left as it was.
[[nodiscard]] bool close_output_stream(OutputStream& stream);

#endif  // DORVANEL_FILE_STREAM_H_
