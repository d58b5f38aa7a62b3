/*
 * Keeps one buffer per stream between the conversion and the files. Input is handed out as views
 * into its buffer; output is written straight into free buffer space and then committed. Errors
 * stay in the stream's failed flag, which stops further reads or writes.
 */
#include "file_stream.h"

#include "path_buffer.h"
#include "paths.h"

namespace {

// Copies the name to open into `name`, zero-terminated. False when the
// path is never opened or does not fit.
bool make_open_name(std::string_view path, PathBuffer& name) {
  std::string_view trimmed = name_to_open(path);
  // The untrimmed path must fit too, even if its trimmed name would.
  return !trimmed.empty() && path_fits(path) && copy_if_it_fits(trimmed, name, sizeof name);
}

}  // namespace

bool open_input_stream(std::string_view path, InputStream& stream) {
  PathBuffer name;
  if (!make_open_name(path, name)) return false;
  stream.file = open_input_file(name);
  return stream.file != NO_FILE;
}

bool open_output_stream(std::string_view path, const InputStream& input, OutputStream& stream) {
  PathBuffer name;
  if (!make_open_name(path, name)) return false;
  return open_output_file(name, input.file, stream.file);
}

std::basic_string_view<unsigned char> take_input_block(InputStream& stream) {
  if (stream.position == stream.length && !stream.at_end) {
    std::ptrdiff_t count = read_file(stream.file, stream.buffer, STREAM_BUFFER_SIZE);
    // A negative count sets both flags, a count of 0 only at_end; either way no later call reads
    // again.
    stream.failed = count < 0;
    stream.at_end = count <= 0;
    stream.position = 0;
    stream.length = count > 0 ? static_cast<std::size_t>(count) : 0;
  }
  std::basic_string_view<unsigned char> block(stream.buffer + stream.position,
                                              stream.length - stream.position);
  // The view points into the buffer, so its bytes hold only until a later call reads the next
  // block.
  stream.position = stream.length;
  return block;
}

unsigned char* output_space(OutputStream& stream, std::size_t& room) {
  if (stream.length == STREAM_BUFFER_SIZE && !stream.failed) {
    stream.failed = !write_output(stream.file, stream.buffer, stream.length);
    stream.length = 0;
  }
  // With 8192 bytes waiting, the write above empties the buffer and room is 8192 again; with 8000
  // waiting, nothing is written and room is 192.
  room = stream.failed ? 0 : STREAM_BUFFER_SIZE - stream.length;
  return stream.buffer + stream.length;
}

void commit_output(OutputStream& stream, std::size_t count) { stream.length += count; }

void close_input_stream(InputStream& stream) {
  static_cast<void>(close_file(stream.file));
  stream.file = NO_FILE;
}

bool close_output_stream(OutputStream& stream) {
  // After an earlier failure the rest is not written, as the output is discarded anyway.
  if (!stream.failed && stream.length > 0) {
    stream.failed = !write_output(stream.file, stream.buffer, stream.length);
  }
  stream.length = 0;
  if (stream.failed) {
    // Cut short: it must not take the output's name.
    discard_output_file(stream.file);
    return false;
  }
  return finish_output_file(stream.file);
}
