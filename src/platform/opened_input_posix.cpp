#include "platform/opened_input_posix.h"

namespace {

// One input a run is open at a time.
struct OpenedInput {
  int fd = -1;
  struct stat status;
};
OpenedInput opened_input;

}  // namespace

void remember_opened_input(int fd, const struct stat& status) {
  opened_input.fd = fd;
  opened_input.status = status;
}

void forget_opened_input(int fd) {
  if (fd == opened_input.fd) opened_input.fd = -1;
}

bool opened_input_status(int fd, struct stat& status) {
  if (fd < 0 || fd != opened_input.fd) return false;
  status = opened_input.status;
  return true;
}
