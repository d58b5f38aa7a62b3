// The owner, group and mode a replaced output keeps, in the order in which
// each change leaves the others alone, and the check that the new file
// keeps them.
#include "platform/output_attributes_posix.h"

#include <unistd.h>

#include "platform/extended_attributes_posix.h"

namespace {

// True when the new file has the owner, group and mode it was given, and
// will keep them while the conversion is written into it. A system may
// take set-id bits away without a word: at the change of mode, or at the
// first write by a process that may not keep them (a user namespace that
// does not map the file's group). One byte written, then taken back, shows it.
bool keeps_what_it_was_given(int made, const struct stat& status) {
  struct stat given;
  if (fstat(made, &given) != 0 || given.st_uid != status.st_uid || given.st_gid != status.st_gid ||
      (given.st_mode & 07777) != (status.st_mode & 07777)) {
    return false;
  }
  if ((status.st_mode & (S_ISUID | S_ISGID)) == 0) return true;
  const unsigned char probe = 0;
  if (pwrite(made, &probe, 1, 0) != 1 || ftruncate(made, 0) != 0) return false;
  return fstat(made, &given) == 0 && (given.st_mode & 07777) == (status.st_mode & 07777);
}

// The owner, group, extended attributes, mode, inode flags and file system
// attributes of `status`'s file open on `existing`, given to `made`.
bool give_attributes(int existing, const struct stat& status, int made) {
  struct stat made_status;
  if (fstat(made, &made_status) != 0) return false;
  // The owner first: a change of owner clears the set-id bits.
  if ((made_status.st_uid != status.st_uid || made_status.st_gid != status.st_gid) &&
      fchown(made, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  if (!give_extended_attributes(existing, made)) return false;
  // The mode after the attributes: removing an inherited access list leaves its mask in the mode.
  if (fchmod(made, status.st_mode & 07777) != 0) return false;
  return give_inode_flags(existing, made) && give_file_system_attributes(existing, made);
}

}  // namespace

bool give_output_attributes(int existing, const struct stat& status, int made) {
  return give_attributes(existing, status, made) && keeps_what_it_was_given(made, status);
}

bool give_output_attributes_again(int existing, const struct stat& status, int made) {
  struct stat given;
  // Nothing is written after this: set-id bits given now stay.
  return give_attributes(existing, status, made) && fstat(made, &given) == 0 &&
         given.st_uid == status.st_uid && given.st_gid == status.st_gid &&
         (given.st_mode & 07777) == (status.st_mode & 07777);
}
