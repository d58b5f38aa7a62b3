#include "platform/console_input.h"

namespace {

constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';
constexpr unsigned char CTRL_Z = 0x1A;

void deliver(ConsoleInput& input, unsigned char c) { input.pending[input.length++] = c; }

// Resolves what the previous block left open, now that the next block
// (`count` bytes of `raw`; none when the source has no more data) is
// known. Returns how many of its bytes that used.
std::ptrdiff_t resolve_held(ConsoleInput& input, const unsigned char* raw, std::ptrdiff_t count) {
  std::ptrdiff_t used = 0;
  if (input.dropped_cr && count > 0 && raw[0] == LF) used = 1;  // the rest of a discarded CR LF
  input.dropped_cr = false;
  if (input.held_cr) {
    bool pair = count > 0 && raw[0] == LF;
    deliver(input, pair ? LF : CR);
    used = pair ? 1 : 0;
  }
  if (input.held_ctrl_z && count > 0) deliver(input, CTRL_Z);  // not the file's last byte: data
  input.held_cr = false;
  input.held_ctrl_z = false;
  return used;
}

}  // namespace

bool console_needs_block(const ConsoleInput& input) {
  return input.position == input.length && !input.ended;
}

void accept_console_block(ConsoleInput& input, const unsigned char* raw, std::ptrdiff_t count) {
  input.position = 0;
  input.length = 0;
  std::ptrdiff_t i = resolve_held(input, raw, count);
  if (count <= 0) {
    input.ended = true;  // no more data, or a read error: every later read finds the end
    return;
  }
  bool from_disk = input.source == ConsoleSource::DISK_FILE;
  for (; i < count; ++i) {
    unsigned char c = raw[i];
    bool last = i + 1 == count;
    if (c == CTRL_Z && !from_disk) {
      input.ended = true;  // the rest of the block is ignored
      return;
    }
    if (c == CR && last) {
      input.held_cr = true;
    } else if (c == CR && raw[i + 1] == LF) {
      deliver(input, LF);
      ++i;
    } else if (c == CTRL_Z && last) {
      input.held_ctrl_z = true;
    } else {
      deliver(input, c);
    }
  }
}

int peek_console_char(const ConsoleInput& input) {
  return input.position < input.length ? input.pending[input.position] : CONSOLE_END;
}

void consume_console_char(ConsoleInput& input) {
  if (input.position < input.length) ++input.position;
}

void discard_pending_console_input(ConsoleInput& input) {
  if (input.source == ConsoleSource::DISK_FILE) {
    int next = peek_console_char(input);
    if (next == CR || next == LF) consume_console_char(input);
    return;
  }
  input.position = input.length;
  input.dropped_cr = input.held_cr;
  input.held_cr = false;
}
