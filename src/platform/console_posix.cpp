#include "platform/console.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>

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
