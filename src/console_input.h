// Console input as the tool reads it, whatever the source: CR LF comes
// through as LF, Ctrl-Z ends input from a terminal or a pipe, a met end
// of input stays in force, and answers are read up to a line end. The
// source only says what it is and delivers raw blocks.
#ifndef DORVANEL_CONSOLE_INPUT_H_
#define DORVANEL_CONSOLE_INPUT_H_

#include <cstddef>
#include <functional>

#include "path_buffer.h"
#include "platform/console.h"

// Largest block requested from the source at once.
constexpr std::size_t CONSOLE_BLOCK_SIZE = 4096;

// What peek_console_char gives at the end of console input.
constexpr int CONSOLE_END = -1;

// Reads one raw block of at most `room` bytes into `raw`: its length, 0
// when the source has no more data, negative on a read error.
using ReadRawBlock = std::function<std::ptrdiff_t(unsigned char* raw, std::size_t room)>;

struct ConsoleInput {
  ConsoleSource source = ConsoleSource::PIPE;
  ReadRawBlock read_block;
  unsigned char pending[CONSOLE_BLOCK_SIZE + 1] = {};  // delivered, not yet consumed
  std::size_t position = 0;
  std::size_t length = 0;
  bool ended = false;        // the end of input was met; never lifted
  bool held_cr = false;      // a block ended in CR: LF may follow in the next one
  bool held_ctrl_z = false;  // a disk file's block ended in Ctrl-Z: its end, or data
  bool dropped_cr = false;   // a held CR was discarded: an LF right after it goes too
};

// The next character, not consumed, reading blocks from the source while
// none is pending; CONSOLE_END once the end of input has been met and
// everything before it is consumed.
int peek_console_char(ConsoleInput& input);

// Consumes the character that peek_console_char gives.
void consume_console_char(ConsoleInput& input);

// Drops input received and not yet consumed: from a terminal or a pipe
// all of it; from a disk file only the line end that stopped the last
// answer. Before the first question nothing has been received, so
// nothing is dropped.
void discard_pending_console_input(ConsoleInput& input);

// Reads one answer into `answer`, character for character, up to the
// next CR or LF (left pending) or the end of input; empty when nothing
// came. False when the answer cannot name a file as it stands: longer
// than PATH_MAX_CHARACTERS (`answer` keeps as many whole characters of
// its start as fit) or holding a zero byte (`answer` ends at it).
[[nodiscard]] bool read_answer(ConsoleInput& input, PathBuffer& answer);

#endif  // DORVANEL_CONSOLE_INPUT_H_
