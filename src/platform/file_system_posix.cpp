// POSIX files. Only a regular input is locked: on a device or a pipe a
// lock protects no data and would only keep other runs from sharing it.
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_open_posix.h"
#include "platform/file_locks_posix.h"
#include "platform/opened_input_posix.h"
#include "platform/same_file_posix.h"

std::size_t name_length(std::string_view name) { return name.size(); }

FileHandle open_input_file(const char* name) {
  OwnedFile file(open_file_at(AT_FDCWD, name, O_RDONLY));
  if (!file.is_open()) return NO_FILE;
  int fd = static_cast<int>(file.handle);
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return NO_FILE;
  if (S_ISREG(status.st_mode) && !lock_whole_file(fd, LockKind::SHARED)) return NO_FILE;
  // The report must not land in the file being read.
  if (S_ISREG(status.st_mode) && is_standard_output_file(fd, status, WhenUntold::ALLOW)) {
    return NO_FILE;
  }
  remember_opened_input(fd, status);
  return file.release();
}

std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(static_cast<int>(file), buffer, size);
    if (count >= 0) return count;
    if (errno != EINTR) return -1;
  }
}

bool write_file(FileHandle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = write(static_cast<int>(file), data, size);
    if (count < 0 && errno == EINTR) continue;
    // A write that takes nothing would take nothing again: a failure, not a retry.
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool close_file(FileHandle file) {
  forget_opened_input(static_cast<int>(file));
  return close(static_cast<int>(file)) == 0;
}

void remove_file_in(FileHandle directory, const char* name) { unlinkat(static_cast<int>(directory), name, 0); }
