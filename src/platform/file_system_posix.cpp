// POSIX files. There are no share modes, so "no one else may write while
// we hold the file" is obtained with advisory locks that belong to the
// open file (honoured by every other run of this tool), and "the output
// is not the input, nor the file standard output goes to" with a
// comparison of the files' status made before anything is truncated.
// Only regular files are locked: on a device or a pipe a lock protects no
// data and would only keep other runs from sharing it.
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_identity.h"

namespace {

enum class LockKind { SHARED, EXCLUSIVE };

// Locks the whole file. False only when another holder's lock conflicts;
// a file system without lock support is used without locks. The lock
// belongs to this open of the file, never to the process: closing another
// descriptor of the same file (a refused output candidate) keeps it.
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

FileIdentity identity_of(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::int64_t>(status.st_size);
#ifdef __APPLE__
  identity.modified_seconds = static_cast<std::int64_t>(status.st_mtimespec.tv_sec);
  identity.modified_nanoseconds = static_cast<std::int64_t>(status.st_mtimespec.tv_nsec);
#else
  identity.modified_seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  identity.modified_nanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
#endif
  return identity;
}

// True when the output candidate may be the input or the regular file
// that standard output writes to (the report would land in the data).
// A pipe or a terminal on standard output takes the data and then the
// report in turn, so it is never refused.
bool is_a_file_in_use(const struct stat& output, const struct stat& input) {
  if (may_be_same_file(identity_of(output), identity_of(input))) return true;
  struct stat standard_output;
  return fstat(STDOUT_FILENO, &standard_output) == 0 && S_ISREG(standard_output.st_mode) &&
         may_be_same_file(identity_of(output), identity_of(standard_output));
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
  if (S_ISREG(status.st_mode) && !lock_whole_file(fd, LockKind::SHARED)) return refuse(fd);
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
  if (is_a_file_in_use(output_status, input_status)) return refuse(fd);
  bool is_regular = S_ISREG(output_status.st_mode);
  // An existing file without any write permission is read-only, even for root.
  if (is_regular && !created && (output_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return refuse(fd);
  }
  if (is_regular && (!lock_whole_file(fd, LockKind::EXCLUSIVE) || ftruncate(fd, 0) != 0)) {
    return refuse(fd);
  }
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
