#include "platform/output_names_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <ctime>
#include <string>

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// A fresh ".dorvanel-XXXXXX".
std::string make_new_name() {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6];
  if (getentropy(noise, sizeof noise) != 0) {
    unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                          static_cast<unsigned long>(std::time(nullptr)) ^
                          static_cast<unsigned long>(clock());
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(mixed >>= 5);
  }
  std::string name = ".dorvanel-";
  for (unsigned char byte : noise) name += LETTERS[byte % (sizeof LETTERS - 1)];
  return name;
}

}  // namespace

int make_fresh_file(int directory, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = make_new_name();
    int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool move_to_free_name(int directory, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A second link fails where the name is taken; then the first goes.
  if (linkat(directory, from, directory, to, 0) == 0) {
    unlinkat(directory, from, 0);  // the output has its name; a stray second name harms nothing
    return true;
  }
  if (errno == EEXIST) return false;
  // No hard links on this file system: look, then rename.
  struct stat entry;
  if (fstatat(directory, to, &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  return renameat(directory, from, directory, to) == 0;
}

bool replace_opened_file(int directory, const char* from, const char* to, int existing,
                         bool& swapped_out) {
  swapped_out = false;
  struct stat opened, found;
  if (fstat(existing, &opened) != 0) return false;
#ifdef RENAME_EXCHANGE
  if (renameat2(directory, from, directory, to, RENAME_EXCHANGE) == 0) {
    // What came back under the new file's name is what the name held.
    if (fstatat(directory, from, &found, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(found, opened)) {
      unlinkat(directory, from, 0);
      return true;
    }
    // The other file back; where that fails, `from` names it now, and nothing may remove it.
    swapped_out = renameat2(directory, from, directory, to, RENAME_EXCHANGE) != 0;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // No exchange here: look, then rename.
  return fstatat(directory, to, &found, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(found, opened) &&
         renameat(directory, from, directory, to) == 0;
}
