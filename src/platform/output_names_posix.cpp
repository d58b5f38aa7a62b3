#include "platform/output_names_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "file_identity.h"
#include "fresh_name.h"
#include "platform/file_open_posix.h"
#include "platform/name_exchange_posix.h"
#include "platform/noise.h"
#include "platform/same_file_posix.h"
#include "platform/unnamed_file_posix.h"

namespace {

// True when `name` in `directory` is the file `opened`, by the system's own numbers.
bool names_the_file(int directory, const char* name, const FileIdentity& opened) {
  struct stat found;
  return fstatat(directory, name, &found, AT_SYMLINK_NOFOLLOW) == 0 && is_same_file(identity_of(found), opened);
}

}  // namespace

int make_fresh_file(int directory, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < FRESH_NAME_TRIES; ++attempt) {
    unsigned char noise[FRESH_NAME_NOISE];
    fill_with_noise(noise, sizeof noise);
    name = fresh_name(noise);
    int fd = open_file_at(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool name_under_fresh_name(int fd, int directory, std::string& name) {
  for (int attempt = 0; attempt < FRESH_NAME_TRIES; ++attempt) {
    unsigned char noise[FRESH_NAME_NOISE];
    fill_with_noise(noise, sizeof noise);
    name = fresh_name(noise);
    if (name_unnamed_file(fd, directory, name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool move_to_free_name(int directory, const char* from, const char* to) {
  RenameResult renamed = rename_to_free_name(directory, from, to);
  if (renamed != RenameResult::NOT_HERE) return renamed == RenameResult::DONE;
  // A second link fails where the name is taken; then the first goes.
  if (linkat(directory, from, directory, to, 0) == 0) {
    // A second name left would make the output one of two links: the name it took goes again.
    if (unlinkat(directory, from, 0) == 0) return true;
    unlinkat(directory, to, 0);
    return false;
  }
  if (errno == EEXIST) return false;
  // No hard links on this file system: look, then rename.
  struct stat entry;
  if (fstatat(directory, to, &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  return renameat(directory, from, directory, to) == 0;
}

Replacement replace_opened_file(int directory, const char* from, const char* to, const FileIdentity& existing) {
  RenameResult exchanged = exchange_names(directory, from, to);
  if (exchanged == RenameResult::FAILED) return Replacement::FAILED;
  if (exchanged == RenameResult::DONE) {
    // What came back under the new file's name is what the name held.
    if (names_the_file(directory, from, existing)) {
      unlinkat(directory, from, 0);
      return Replacement::DONE;
    }
    // The other file back; where that fails, `from` names it now.
    return exchange_names(directory, from, to) == RenameResult::DONE ? Replacement::FAILED
                                                                      : Replacement::OTHERS_FILE_LEFT;
  }
  // No exchange here: look, then rename.
  return names_the_file(directory, to, existing) && renameat(directory, from, directory, to) == 0
             ? Replacement::DONE
             : Replacement::FAILED;
}
