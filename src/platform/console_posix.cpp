#include "platform/console.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/standard_input.h"

ConsoleSource standard_input_source() {
  if (isatty(STDIN_FILENO)) return ConsoleSource::TERMINAL;
  struct stat status;
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) return ConsoleSource::DISK_FILE;
  return ConsoleSource::PIPE;
}

std::ptrdiff_t read_standard_input(unsigned char* raw) {
  for (;;) {
    ssize_t count = read(STDIN_FILENO, raw, CONSOLE_BLOCK_SIZE);
    if (count >= 0 || errno != EINTR) return count < 0 ? -1 : count;
  }
}

// A terminal hands over a line per read; lines typed ahead stay for the
// questions that follow.
void flush_terminal_input() {}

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
