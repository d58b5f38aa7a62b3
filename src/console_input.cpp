#include "console_input.h"

namespace {

constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';
constexpr unsigned char CTRL_Z = 0x1A;

void deliver(ConsoleInput& input, unsigned char c) { input.pending[input.length++] = c; }

// The bytes of the UTF-8 character that starts `text`: 1 for a byte that
// starts none, 0 for a character whose end is missing (it was cut).
std::size_t character_size(std::string_view text) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t size = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  for (std::size_t i = 1; i < size; ++i) {
    if (i == text.size()) return 0;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return size;
}

// The length of the longest start of `text` that holds at most
// PATH_MAX_CHARACTERS characters and ends between two characters: what
// may be shown of an answer too long to use.
std::size_t quotable_start(std::string_view text) {
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < text.size()) {
    std::size_t size = character_size(text.substr(end));
    if (size == 0) break;
    characters += name_length(text.substr(end, size));
    if (characters > PATH_MAX_CHARACTERS) break;
    end += size;
  }
  return end;
}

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

// Takes the next raw block from the source: `count` bytes of `raw`, 0 for
// no more data, negative for a read error.
void accept_block(ConsoleInput& input, const unsigned char* raw, std::ptrdiff_t count) {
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

}  // namespace

int peek_console_char(ConsoleInput& input) {
  while (input.position == input.length && !input.ended) {
    unsigned char raw[CONSOLE_BLOCK_SIZE];
    accept_block(input, raw, input.read_block(raw, CONSOLE_BLOCK_SIZE));
  }
  return input.position < input.length ? input.pending[input.position] : CONSOLE_END;
}

void consume_console_char(ConsoleInput& input) {
  if (input.position < input.length) ++input.position;
}

void discard_pending_console_input(ConsoleInput& input) {
  if (input.source == ConsoleSource::DISK_FILE) {
    // Only what has been received: the line end is never waited for.
    bool line_end_pending = input.position < input.length &&
                            (input.pending[input.position] == CR || input.pending[input.position] == LF);
    if (line_end_pending) consume_console_char(input);
    return;
  }
  input.position = input.length;
  input.dropped_cr = input.held_cr;
  input.held_cr = false;
}

bool read_answer(ConsoleInput& input, PathBuffer& answer) {
  std::size_t length = 0;
  bool usable = true;
  bool zero_seen = false;
  bool overflowed = false;
  for (int c = peek_console_char(input); c != CONSOLE_END && c != CR && c != LF;
       c = peek_console_char(input)) {
    // Read to its end whatever it holds, but never kept cut or with a zero inside.
    if (c == 0) zero_seen = true;
    if (length < PATH_BUFFER_SIZE - 1 && !zero_seen) {
      answer[length++] = static_cast<char>(c);
    } else {
      overflowed = overflowed || !zero_seen;
      usable = false;
    }
    consume_console_char(input);
  }
  std::string_view kept(answer, length);
  if (overflowed || !path_fits(kept)) {
    usable = false;
    length = quotable_start(kept);  // never a cut character
  }
  answer[length] = '\0';
  return usable;
}
