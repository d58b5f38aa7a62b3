// POSIX files. There are no share modes, so "no one else may write while
// we hold the file" is obtained with advisory open-file-description locks
// (honoured by every other run of this tool), and "the output is not the
// input" with a device and inode comparison made before anything is
// truncated. Only regular files are locked: on a device or a pipe a lock
// protects no data and would only keep other runs from sharing it.
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef F_OFD_SETLK
constexpr int LOCK_COMMAND = F_OFD_SETLK;
#else
constexpr int LOCK_COMMAND = F_SETLK;  // per-process locks where OFD locks are missing
#endif

// Locks the whole file. False only when another holder's lock conflicts;
// a file system without lock support is used without locks.
bool lock_whole_file(int fd, short lock_type) {
  struct flock lock = {};
  lock.l_type = lock_type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, LOCK_COMMAND, &lock) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

FileHandle refuse(int fd) {
  close(fd);
  return NO_FILE;
}

// The permission bits a new output is created with: the input's read,
// write and execute bits (never set-id or sticky), so that the copy of a
// private file is as private; 0666 for an input that is no regular file.
// The umask still applies.
mode_t new_output_mode(const struct stat& input_status) {
  if (!S_ISREG(input_status.st_mode)) return 0666;
  return input_status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

}  // namespace

std::size_t name_length(std::string_view name) { return name.size(); }

FileHandle open_input_file(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return NO_FILE;
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return refuse(fd);
  if (S_ISREG(status.st_mode) && !lock_whole_file(fd, F_RDLCK)) return refuse(fd);
  return fd;
}

FileHandle open_output_file(const char* name, FileHandle input) {
  // No O_TRUNC: nothing may be emptied before it is known not to be the input.
  constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  struct stat input_status;
  if (fstat(static_cast<int>(input), &input_status) != 0) return NO_FILE;
  bool created = false;
  int fd = open(name, flags);
  if (fd < 0 && errno == ENOENT) {
    // The mode goes to the creating open itself: no wider one exists even for a moment.
    fd = open(name, flags | O_CREAT | O_EXCL, new_output_mode(input_status));
    created = fd >= 0;
  }
  if (fd < 0) return NO_FILE;
  struct stat output_status;
  if (fstat(fd, &output_status) != 0) return refuse(fd);
  if (output_status.st_dev == input_status.st_dev && output_status.st_ino == input_status.st_ino) {
    return refuse(fd);
  }
  bool is_regular = S_ISREG(output_status.st_mode);
  // An existing file without any write permission is read-only, even for root.
  if (is_regular && !created && (output_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return refuse(fd);
  }
  if (is_regular && (!lock_whole_file(fd, F_WRLCK) || ftruncate(fd, 0) != 0)) return refuse(fd);
  return fd;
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
