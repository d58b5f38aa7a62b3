// POSIX files and their locks. Only regular files are locked: on a device
// or a pipe a lock protects no data and would only keep other runs from
// sharing it.
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_locks_posix.h"
#include "platform/same_file_posix.h"

#ifdef F_OFD_SETLK
bool lock_whole_file(int fd, LockKind kind) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::SHARED ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return errno != EAGAIN && errno != EACCES;
  }
}
#else
// Without open-file-description locks (macOS, the BSDs), flock: fcntl's
// per-process locks would all go with the first close of any descriptor.
bool lock_whole_file(int fd, LockKind kind) {
  for (;;) {
    if (flock(fd, (kind == LockKind::SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK && errno != EAGAIN;
  }
}
#endif

std::size_t name_length(std::string_view name) { return name.size(); }

FileHandle open_input_file(const char* name) {
  OwnedFile file(open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return NO_FILE;
  int fd = static_cast<int>(file.handle);
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return NO_FILE;
  if (S_ISREG(status.st_mode) && !lock_whole_file(fd, LockKind::SHARED)) return NO_FILE;
  // The report must not land in the file being read.
  if (S_ISREG(status.st_mode) && is_standard_output_file(fd, status, Unknown::ALLOWED)) {
    return NO_FILE;
  }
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

bool close_file(FileHandle file) { return close(static_cast<int>(file)) == 0; }
