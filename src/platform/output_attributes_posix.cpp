// The owner, group and mode a replaced output keeps, in the order in which
// each change leaves the others alone, and the check that the new file
// keeps them.
#include "platform/output_attributes_posix.h"

#include <unistd.h>

#include <utility>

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

// What the new file was given at the open, where it has no name: only
// this process holds it, so nothing but the tool changes it, and what the
// finish would ask of it is known. One new file a run.
struct Given {
  int made = -1;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  NewFileAttributes attributes;
};
Given given_at_the_open;

// The owner, group, extended attributes, mode, inode flags and file system
// attributes of `status`'s file open on `existing`, given to `made`, whose
// owner and group are `made_owner` and `made_group`.
bool give_attributes(int existing, const struct stat& status, int made, uid_t made_owner, gid_t made_group,
                     NewFileAttributes& known) {
  // The owner first: a change of owner clears the set-id bits.
  if ((made_owner != status.st_uid || made_group != status.st_gid) &&
      fchown(made, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  if (!give_extended_attributes(existing, made, known)) return false;
  // The mode after the attributes: removing an inherited access list leaves its mask in the mode.
  if (fchmod(made, status.st_mode & 07777) != 0) return false;
  return give_inode_flags(existing, made, known) && give_file_system_attributes(existing, made, known);
}

}  // namespace

bool give_output_attributes(int existing, const struct stat& status, int made, bool made_unnamed) {
  given_at_the_open = Given{};
  struct stat made_status;
  Given given;
  if (fstat(made, &made_status) != 0 ||
      !give_attributes(existing, status, made, made_status.st_uid, made_status.st_gid, given.attributes) ||
      !keeps_what_it_was_given(made, status)) {
    return false;
  }
  if (made_unnamed) {
    given.made = made;
    given.owner = status.st_uid;
    given.group = status.st_gid;
    given.mode = status.st_mode & 07777;
    given_at_the_open = std::move(given);
  }
  return true;
}

bool give_output_attributes_again(int existing, const struct stat& status, int made, bool made_unnamed) {
  Given known;
  if (made_unnamed && given_at_the_open.made == made) known = std::move(given_at_the_open);
  given_at_the_open = Given{};
  if (known.made != made) {
    struct stat made_status;
    if (fstat(made, &made_status) != 0) return false;
    known.owner = made_status.st_uid;
    known.group = made_status.st_gid;
    known.mode = made_status.st_mode & 07777;
  }
  bool unchanged = known.made == made && known.owner == status.st_uid && known.group == status.st_gid &&
                   known.mode == (status.st_mode & 07777);
  if (!give_attributes(existing, status, made, known.owner, known.group, known.attributes)) return false;
  // Given the owner and mode it was given and shown to keep at the open, it keeps them now.
  if (unchanged) return true;
  // Nothing is written after this: set-id bits given now stay.
  struct stat given;
  return fstat(made, &given) == 0 && given.st_uid == status.st_uid && given.st_gid == status.st_gid &&
         (given.st_mode & 07777) == (status.st_mode & 07777);
}
