// A test-only library, loaded with LD_PRELOAD into the tool, that makes
// calls on one file fail (the file named by DORVANEL_FAULT_PATH):
//   DORVANEL_FAIL_READ_AFTER=N   reads fail with EIO once N bytes were read
//   DORVANEL_FAIL_WRITE_AFTER=N  writes fail with ENOSPC once N bytes were written
//   DORVANEL_FAIL_CLOSE=1        close closes, then reports EIO
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_target(int fd) {
  const char* target = std::getenv("DORVANEL_FAULT_PATH");
  if (target == nullptr) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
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

long long bytes_read = 0;
long long bytes_written = 0;

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  long long fail_after = setting("DORVANEL_FAIL_READ_AFTER");
  if (fail_after < 0 || !is_target(fd)) return real_read(fd, buffer, size);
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
  if (fail_after < 0 || !is_target(fd)) return real_write(fd, data, size);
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
