#include "platform/console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/same_file_posix.h"

namespace {

// A descriptor inherited in non-blocking mode (a parent's shared pipe or
// terminal) answers "not now" instead of waiting: wait for it here. False
// when waiting itself fails.
bool wait_until_ready(int fd, short events) {
  struct pollfd ready = {fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when a failed call on `fd` is worth trying again: it was
// interrupted, or the descriptor was not ready and now is.
bool worth_retrying(int fd, short events) {
  if (errno == EINTR) return true;
  return (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(fd, events);
}

}  // namespace

void prepare_console() { signal(SIGPIPE, SIG_IGN); }

bool write_standard_output(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t count = write(STDOUT_FILENO, data, size);
    if (count < 0 && worth_retrying(STDOUT_FILENO, POLLOUT)) continue;
    if (count <= 0) return false;  // nothing written for a non-empty text is a failure too
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool standard_output_writes_to(const char* name) { return is_standard_output_named(name); }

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
    if (count >= 0) return count;
    if (!worth_retrying(STDIN_FILENO, POLLIN)) return -1;
  }
}

