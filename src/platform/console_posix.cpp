#include "platform/console.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/console_input.h"

namespace {

ConsoleSource standard_input_source() {
  if (isatty(STDIN_FILENO)) return ConsoleSource::TERMINAL;
  struct stat status;
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) return ConsoleSource::DISK_FILE;
  return ConsoleSource::PIPE;
}

ConsoleInput& standard_input() {
  static ConsoleInput input = [] {
    ConsoleInput fresh;
    fresh.source = standard_input_source();
    return fresh;
  }();
  return input;
}

}  // namespace

void write_console(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t count = write(STDOUT_FILENO, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to say anything
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

void end_process(std::string_view message, int status) {
  write_console(message);
  std::_Exit(status);
}

int peek_console_input() {
  ConsoleInput& input = standard_input();
  while (console_needs_block(input)) {
    unsigned char raw[CONSOLE_BLOCK_SIZE];
    ssize_t count;
    do {
      count = read(STDIN_FILENO, raw, sizeof raw);
    } while (count < 0 && errno == EINTR);
    accept_console_block(input, raw, count);
  }
  return peek_console_char(input);
}

void consume_console_input() { consume_console_char(standard_input()); }

void discard_console_input() { discard_pending_console_input(standard_input()); }
