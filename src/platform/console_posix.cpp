#include "platform/console.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

void prepare_console() { signal(SIGPIPE, SIG_IGN); }

bool write_standard_output(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t count = write(STDOUT_FILENO, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

ConsoleSource standard_input_source() {
  if (isatty(STDIN_FILENO)) return ConsoleSource::TERMINAL;
  struct stat status;
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) return ConsoleSource::DISK_FILE;
  return ConsoleSource::PIPE;
}

// A terminal hands over a line per read; lines typed ahead stay with the
// terminal for the questions that follow.
std::ptrdiff_t read_standard_input(unsigned char* raw, std::size_t room) {
  for (;;) {
    ssize_t count = read(STDIN_FILENO, raw, room);
    if (count >= 0 || errno != EINTR) return count < 0 ? -1 : count;
  }
}

void end_process(int status) { std::_Exit(status); }
