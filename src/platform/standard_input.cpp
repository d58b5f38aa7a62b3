// Standard input as the console, on every platform: the rules of
// console_input over the platform's raw blocks.
#include "platform/console.h"
#include "platform/standard_input.h"

namespace {

ConsoleInput& standard_input() {
  static ConsoleInput input = [] {
    ConsoleInput fresh;
    fresh.source = standard_input_source();
    return fresh;
  }();
  return input;
}

}  // namespace

int peek_console_input() {
  ConsoleInput& input = standard_input();
  while (console_needs_block(input)) {
    unsigned char raw[CONSOLE_BLOCK_SIZE];
    accept_console_block(input, raw, read_standard_input(raw));
  }
  return peek_console_char(input);
}

void consume_console_input() { consume_console_char(standard_input()); }

void discard_console_input() {
  // Before the first question nothing has been received, so nothing is
  // dropped: what was typed ahead of it answers it.
  static bool asked_before = false;
  ConsoleInput& input = standard_input();
  if (input.source == ConsoleSource::TERMINAL && asked_before) flush_terminal_input();
  asked_before = true;
  discard_pending_console_input(input);
}
