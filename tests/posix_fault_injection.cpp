// A test-only library, loaded with LD_PRELOAD into the tool, that makes
// calls fail. Calls on one file (the file named by DORVANEL_FAULT_PATH, or
// every file whose path starts with it, less its last character, when it
// ends in '*'):
//   DORVANEL_FAIL_READ_AFTER=N   reads fail with EIO once N bytes were read
//   DORVANEL_FAIL_WRITE_AFTER=N  writes fail with ENOSPC once N bytes were written
//   DORVANEL_FAIL_WRITE_CALL=N   the Nth write (from 1) fails with EIO; the others go through
//   DORVANEL_ZERO_WRITES_FROM=N  from the Nth write on, writes take nothing and return 0;
//                                a caller that keeps trying is ended with ENDLESS_RETRY_STATUS
//   DORVANEL_SHORT_WRITES=N      each write takes at most N bytes
//   DORVANEL_FAIL_CLOSE=1        close closes, then reports EIO
//   DORVANEL_FAIL_FSTAT=1        fstat fails with EIO
//   DORVANEL_FAIL_XATTR=NAME     reading the extended attribute NAME (fgetxattr) fails with EIO
//   DORVANEL_FAIL_SETXATTR=NAME  giving the extended attribute NAME (fsetxattr) fails with EIO
//   DORVANEL_INTERRUPT=1         every read and write is interrupted (EINTR) once before
//                                it goes through, as by a signal
//   DORVANEL_SLOW_WRITES=MS      each write waits MS milliseconds before it goes through
//   DORVANEL_NO_FALLOCATE=1      fallocate answers EOPNOTSUPP, as on a file system without it
//   DORVANEL_FAIL_FSSETXATTR=1   FS_IOC_FSSETXATTR fails with EPERM, as for a user who may not give them
//   DORVANEL_FAIL_SETFLAGS=1     FS_IOC_SETFLAGS fails with EPERM, the same for inode flags
// Calls that make a file:
//   DORVANEL_FAIL_NEW_FILE=N     every file made without a name (O_TMPFILE), and the first
//                                file made whose name starts with ".dorvanel-"
//                                (openat with O_CREAT) fails with errno N; later ones go through
//   DORVANEL_NO_UNNAMED_FILES=1  every file made without a name fails with EOPNOTSUPP, as on
//                                a file system without O_TMPFILE; named ones go through
//   DORVANEL_FAIL_UNLINK_CALL=N  the Nth removal (unlinkat, from 1) of a name that starts
//                                with ".dorvanel-" fails with EIO; the others go through
// Calls on every file:
//   DORVANEL_FAIL_LOCKS=1        lock requests fail with ENOLCK, as on a file system
//                                without locks
// Renames (renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE):
//   DORVANEL_NO_RENAME_FLAGS=1   they fail with EINVAL, as on a file system without them
//   DORVANEL_SAVE_BEFORE_RENAME=FROM
//                                just before the first of them, FROM is renamed onto the
//                                name the rename goes to, as an editor's save made meanwhile
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The status a process is ended with when it retries a write that takes
// nothing without end: a tool that did so would spin for ever.
constexpr int ENDLESS_RETRY_STATUS = 99;
constexpr long long RETRIES_TAKEN_AS_ENDLESS = 1000;
// The status a process is ended with when the save asked for cannot be made.
constexpr int SAVE_FAILED_STATUS = 98;

bool is_target(int fd) {
  const char* target = std::getenv("DORVANEL_FAULT_PATH");
  if (target == nullptr) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  // A target ending in '*' is every file whose path starts with the rest;
  // one ending in "/.dorvanel-*", the tool's new files in that directory,
  // also those it made without a name (the system shows "DIR/#INODE (deleted)").
  std::size_t length_to_compare = std::strlen(target);
  if (length_to_compare > 0 && target[length_to_compare - 1] == '*') {
    if (std::strncmp(path, target, length_to_compare - 1) == 0) return true;
    constexpr char NEW_FILES[] = "/.dorvanel-*";
    std::size_t directory_length = length_to_compare - (sizeof NEW_FILES - 1);
    return length_to_compare >= sizeof NEW_FILES - 1 &&
           std::strcmp(target + directory_length, NEW_FILES) == 0 &&
           std::strncmp(path, target, directory_length + 1) == 0 && path[directory_length + 1] == '#';
  }
  return std::strcmp(path, target) == 0;
}

long long setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1 : std::atoll(value);
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_lock_request(int command) {
  bool lock = command == F_SETLK || command == F_SETLKW;
#ifdef F_OFD_SETLK
  lock = lock || command == F_OFD_SETLK || command == F_OFD_SETLKW;
#endif
#ifdef F_SETLK64
  lock = lock || command == F_SETLK64 || command == F_SETLKW64;
#endif
  return lock;
}

// fcntl with its optional argument, which is a number or a pointer: passed
// on as a pointer-sized value, as the C library itself reads it.
int forward_fcntl(const char* name, int fd, int command, void* argument) {
  if (setting("DORVANEL_FAIL_LOCKS") == 1 && is_lock_request(command)) {
    errno = ENOLCK;
    return -1;
  }
  auto real_fcntl = real<int (*)(int, int, ...)>(name);
  if (real_fcntl == nullptr) real_fcntl = real<int (*)(int, int, ...)>("fcntl");
  return real_fcntl(fd, command, argument);
}

long long bytes_read = 0;
long long bytes_written = 0;
long long writes = 0;        // write calls on the target
long long zero_results = 0;  // writes on the target that took nothing
bool interrupted = false;    // the last read or write on the target was interrupted

// True when this call is to be interrupted: every other one, from the first.
bool interrupt_now() {
  if (setting("DORVANEL_INTERRUPT") != 1) return false;
  interrupted = !interrupted;
  if (interrupted) errno = EINTR;
  return interrupted;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  long long fail_after = setting("DORVANEL_FAIL_READ_AFTER");
  if (!is_target(fd)) return real_read(fd, buffer, size);
  if (interrupt_now()) return -1;
  if (fail_after < 0) return real_read(fd, buffer, size);
  if (bytes_read >= fail_after) {
    errno = EIO;
    return -1;
  }
  ssize_t count = real_read(fd, buffer, size);
  if (count > 0) bytes_read += count;
  return count;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  long long fail_after = setting("DORVANEL_FAIL_WRITE_AFTER");
  long long failing_call = setting("DORVANEL_FAIL_WRITE_CALL");
  long long zero_from = setting("DORVANEL_ZERO_WRITES_FROM");
  long long most = setting("DORVANEL_SHORT_WRITES");
  if (!is_target(fd)) return real_write(fd, data, size);
  if (interrupt_now()) return -1;
  long long pause = setting("DORVANEL_SLOW_WRITES");
  if (pause > 0) {
    struct timespec wait = {static_cast<time_t>(pause / 1000), static_cast<long>(pause % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
  if (fail_after < 0 && failing_call < 0 && zero_from < 0 && most < 0) {
    return real_write(fd, data, size);
  }
  ++writes;
  if (writes == failing_call) {
    errno = EIO;
    return -1;
  }
  if (zero_from >= 0 && writes >= zero_from && size > 0) {
    if (++zero_results > RETRIES_TAKEN_AS_ENDLESS) _exit(ENDLESS_RETRY_STATUS);
    return 0;
  }
  if (most > 0 && size > static_cast<size_t>(most)) size = static_cast<size_t>(most);
  if (fail_after < 0) return real_write(fd, data, size);
  if (bytes_written >= fail_after) {
    errno = ENOSPC;
    return -1;
  }
  // Like a disk that fills up: what fits is written, the rest refused next time.
  size_t room = static_cast<size_t>(fail_after - bytes_written);
  ssize_t count = real_write(fd, data, size < room ? size : room);
  if (count > 0) bytes_written += count;
  return count;
}

extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  static auto real_fgetxattr = real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
  const char* failing = std::getenv("DORVANEL_FAIL_XATTR");
  if (failing != nullptr && std::strcmp(failing, name) == 0 && is_target(fd)) {
    errno = EIO;
    return -1;
  }
  return real_fgetxattr(fd, name, value, size);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static auto real_fsetxattr = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  const char* failing = std::getenv("DORVANEL_FAIL_SETXATTR");
  if (failing != nullptr && std::strcmp(failing, name) == 0 && is_target(fd)) {
    errno = EIO;
    return -1;
  }
  return real_fsetxattr(fd, name, value, size, flags);
}

namespace {
bool saved_before_rename = false;
}  // namespace

extern "C" int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags) {
  static auto real_renameat2 = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  bool flagged = (flags & (RENAME_EXCHANGE | RENAME_NOREPLACE)) != 0;
  const char* save = std::getenv("DORVANEL_SAVE_BEFORE_RENAME");
  if (flagged && save != nullptr && !saved_before_rename) {
    saved_before_rename = true;
    if (renameat(AT_FDCWD, save, to_directory, to) != 0) _exit(SAVE_FAILED_STATUS);
  }
  if (flagged && setting("DORVANEL_NO_RENAME_FLAGS") == 1) {
    errno = EINVAL;
    return -1;
  }
  return real_renameat2(from_directory, from, to_directory, to, flags);
}

extern "C" int close(int fd) {
  static auto real_close = real<int (*)(int)>("close");
  bool fail = setting("DORVANEL_FAIL_CLOSE") == 1 && is_target(fd);
  int result = real_close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return result;
}

// The C library's headers may name either symbol `fcntl` (where
// large-file builds take it to `fcntl64`), so both are defined by their
// symbol names.
extern "C" int interposed_fcntl(int fd, int command, ...) __asm__("fcntl");
extern "C" int interposed_fcntl64(int fd, int command, ...) __asm__("fcntl64");

extern "C" int interposed_fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return forward_fcntl("fcntl", fd, command, argument);
}

extern "C" int interposed_fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return forward_fcntl("fcntl64", fd, command, argument);
}

// The status of the target file cannot be had (EIO), as on a failing device.
// Both symbol names again: `fstat` or, in large-file builds, `fstat64`.
extern "C" int interposed_fstat(int fd, void* status) __asm__("fstat");
extern "C" int interposed_fstat64(int fd, void* status) __asm__("fstat64");

namespace {
int forward_fstat(const char* name, int fd, void* status) {
  if (setting("DORVANEL_FAIL_FSTAT") == 1 && is_target(fd)) {
    errno = EIO;
    return -1;
  }
  using Fstat = int (*)(int, void*);
  static Fstat real_fstat = real<Fstat>("fstat");
  static Fstat real_fstat64 = real<Fstat>("fstat64");
  Fstat forward = std::strcmp(name, "fstat") == 0 && real_fstat != nullptr ? real_fstat : real_fstat64;
  return forward(fd, status);
}
}  // namespace

extern "C" int interposed_fstat(int fd, void* status) { return forward_fstat("fstat", fd, status); }
extern "C" int interposed_fstat64(int fd, void* status) { return forward_fstat("fstat64", fd, status); }

// No fallocate on the target. Both symbol names: `fallocate` or, in
// large-file builds, `fallocate64`.
extern "C" int interposed_fallocate(int fd, int mode, off_t offset, off_t length) __asm__("fallocate");
extern "C" int interposed_fallocate64(int fd, int mode, off64_t offset, off64_t length) __asm__("fallocate64");

extern "C" int interposed_fallocate(int fd, int mode, off_t offset, off_t length) {
  if (setting("DORVANEL_NO_FALLOCATE") == 1 && is_target(fd)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real_fallocate = real<int (*)(int, int, off_t, off_t)>("fallocate");
  return real_fallocate(fd, mode, offset, length);
}

extern "C" int interposed_fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  if (setting("DORVANEL_NO_FALLOCATE") == 1 && is_target(fd)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real_fallocate64 = real<int (*)(int, int, off64_t, off64_t)>("fallocate64");
  return real_fallocate64(fd, mode, offset, length);
}

// ioctl with its optional argument, passed on as a pointer. glibc names it
// `ioctl(int, unsigned long, ...)`; musl's takes an int request.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  bool refused = (request == FS_IOC_FSSETXATTR && setting("DORVANEL_FAIL_FSSETXATTR") == 1) ||
                 (request == FS_IOC_SETFLAGS && setting("DORVANEL_FAIL_SETFLAGS") == 1);
  if (refused && is_target(fd)) {
    errno = EPERM;
    return -1;
  }
  static auto real_ioctl = real<int (*)(int, unsigned long, ...)>("ioctl");
  return real_ioctl(fd, request, argument);
}

// openat, with the mode that O_CREAT brings. Both symbol names: `openat`
// or, in large-file builds, `openat64`.
extern "C" int interposed_openat(int directory, const char* name, int flags, ...) __asm__("openat");
extern "C" int interposed_openat64(int directory, const char* name, int flags, ...) __asm__("openat64");

namespace {
bool new_file_failed = false;

int forward_openat(const char* symbol, int directory, const char* name, int flags, mode_t mode) {
  long long error = setting("DORVANEL_FAIL_NEW_FILE");
  const char* last = std::strrchr(name, '/');
  last = last == nullptr ? name : last + 1;
  // A file without a name is refused whenever asked for, so that the tool makes a named one.
  if (error > 0 && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = static_cast<int>(error);
    return -1;
  }
  if (setting("DORVANEL_NO_UNNAMED_FILES") == 1 && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (error > 0 && !new_file_failed && (flags & O_CREAT) != 0 && std::strncmp(last, ".dorvanel-", 10) == 0) {
    new_file_failed = true;
    errno = static_cast<int>(error);
    return -1;
  }
  using Openat = int (*)(int, const char*, int, ...);
  static Openat real_openat = real<Openat>("openat");
  static Openat real_openat64 = real<Openat>("openat64");
  Openat forward = std::strcmp(symbol, "openat") == 0 && real_openat != nullptr ? real_openat : real_openat64;
  return forward(directory, name, flags, mode);
}
}  // namespace

extern "C" int interposed_openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  mode_t mode = has_mode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return forward_openat("openat", directory, name, flags, mode);
}

extern "C" int interposed_openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  mode_t mode = has_mode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return forward_openat("openat64", directory, name, flags, mode);
}

// unlinkat, for DORVANEL_FAIL_UNLINK_CALL.
extern "C" int unlinkat(int directory, const char* name, int flags) {
  static long long calls = 0;
  const char* last = std::strrchr(name, '/');
  last = last == nullptr ? name : last + 1;
  if (std::strncmp(last, ".dorvanel-", 10) == 0 && ++calls == setting("DORVANEL_FAIL_UNLINK_CALL")) {
    errno = EIO;
    return -1;
  }
  using Unlinkat = int (*)(int, const char*, int);
  static Unlinkat real_unlinkat = real<Unlinkat>("unlinkat");
  return real_unlinkat(directory, name, flags);
}
