// Console input as the tool reads it, whatever the source: CR LF comes
// through as LF, Ctrl-Z ends input from a terminal or a pipe, and a met
// end of input stays in force. The operating system's part is only to
// say what the source is and to deliver raw blocks; everything here is
// the same on every platform.
#ifndef DORVANEL_PLATFORM_CONSOLE_INPUT_H_
#define DORVANEL_PLATFORM_CONSOLE_INPUT_H_

#include <cstddef>

// Largest block requested from the source at once.
constexpr std::size_t CONSOLE_BLOCK_SIZE = 4096;

// What peek_console_char gives at the end of console input.
constexpr int CONSOLE_END = -1;

enum class ConsoleSource {
  TERMINAL,   // a keyboard: a line per block
  PIPE,       // anything streamed
  DISK_FILE,  // a redirected regular file
};

struct ConsoleInput {
  ConsoleSource source = ConsoleSource::PIPE;
  unsigned char pending[CONSOLE_BLOCK_SIZE + 1] = {};  // delivered, not yet consumed
  std::size_t position = 0;
  std::size_t length = 0;
  bool ended = false;        // the end of input was met; never lifted
  bool held_cr = false;      // a block ended in CR: LF may follow in the next one
  bool held_ctrl_z = false;  // a disk file's block ended in Ctrl-Z: its end, or data
  bool dropped_cr = false;   // a held CR was discarded: an LF right after it goes too
};

// True when nothing is pending and the source must deliver a block.
bool console_needs_block(const ConsoleInput& input);

// Takes the next raw block from the source: `count` bytes of `raw`, 0 for
// no more data, negative for a read error. Only when it needs a block.
void accept_console_block(ConsoleInput& input, const unsigned char* raw, std::ptrdiff_t count);

// The next pending character, or CONSOLE_END once the end of input has
// been met and everything before it is consumed.
int peek_console_char(const ConsoleInput& input);

// Consumes the character that peek_console_char gives.
void consume_console_char(ConsoleInput& input);

// Drops pending input: from a terminal or a pipe all of it; from a disk
// file only the line end that stopped the last answer.
void discard_pending_console_input(ConsoleInput& input);

#endif  // DORVANEL_PLATFORM_CONSOLE_INPUT_H_
