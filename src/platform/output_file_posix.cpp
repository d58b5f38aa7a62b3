// POSIX outputs. An existing output is never emptied before the whole
// conversion is there: it goes to a new file beside the output, exchanged
// with it only when the run has succeeded, or, for a file that a new file
// cannot stand in for, to a temporary file that is copied into the output
// at the end. A missed alias of the input (a view that numbers its own
// files) then costs nothing: the input has been read whole before anything
// of the output changes. A new output is made the same way and takes its
// name only where no file has it meanwhile. The output plan (output_plan.h)
// decides; PosixOutput finds what it asks.
//
//   finish_output_file   synced; the new file exchanged with the file
//                        opened (REPLACED) or moved to the free name
//                        (CREATED), the directory synced; or the
//                        temporary file copied into the output (IN_PLACE)
//   discard_output_file  the new file removed, everything closed
#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ending.h"
#include "platform/file_locks_posix.h"
#include "platform/file_open_posix.h"
#include "platform/output_attributes_posix.h"
#include "platform/output_facts_posix.h"
#include "platform/output_names_posix.h"
#include "platform/output_place_posix.h"
#include "platform/same_file_posix.h"
#include "platform/views_posix.h"

namespace {

int fd_of(const OwnedFile& file) { return static_cast<int>(file.handle); }

// The permission bits a new output is created with: the input's read,
// write and execute bits (never set-id or sticky), so that the copy of a
// private file is as private; 0666 for an input that is no regular file.
// The umask still applies.
mode_t new_output_mode(const struct stat& input_status) {
  if (!S_ISREG(input_status.st_mode)) return 0666;
  return input_status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

// The errors of a new file that say the directory takes none: no right to
// it, or no room for one more file in it.
bool is_no_right_or_room(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

// The steps of the output plan, on POSIX.
struct PosixOutput {
  const char* path;
  int input;
  OutputFile& output;
  struct stat input_status = {};
  struct stat status = {};  // the existing output's
  OwnedFile existing;

  int directory() const { return fd_of(output.directory); }

  void find_output(OutputFacts& facts) {
    if (fstat(input, &input_status) != 0) {
      facts.not_told = true;
      return;
    }
    // No O_TRUNC: nothing may be emptied before it is known not to be the input.
    existing = OwnedFile(open_file_at(AT_FDCWD, path, O_WRONLY));
    if (!existing.is_open()) {
      facts.not_told = errno != ENOENT;
      return;
    }
    int fd = fd_of(existing);
    if (fstat(fd, &status) != 0) {
      facts.not_told = true;
      return;
    }
    facts.exists = true;
    facts.is_input = is_refused_output(fd, status, input, input_status);
    facts.is_disk = S_ISBLK(status.st_mode);
    facts.holds_no_data = !S_ISREG(status.st_mode);
  }

  void find_file_facts(OutputFacts& facts) {
    int fd = fd_of(existing);
    // Without any write permission a file is read-only, even for root.
    facts.read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (facts.read_only) return;
    facts.held = !lock_whole_file(fd, LockKind::EXCLUSIVE);
    if (facts.held) return;
    facts.more_than_one_link = status.st_nlink > 1;
    facts.own_access_list = has_own_access_list(fd);
    facts.seen_through_view = is_seen_through_fuse(fd);
  }

  // The output's directory, open, and its last name there, through any
  // symbolic link to the file itself.
  void find_place(OutputFacts& facts) {
    std::string directory_name;
    char resolved[PATH_MAX];
    const char* place = facts.exists ? realpath(path, resolved) : path;
    if (place != nullptr && split_last_name(place, directory_name, output.name)) {
      output.directory = open_directory(directory_name);
    }
    struct stat directory_status;
    if (!output.directory.is_open() || fstat(directory(), &directory_status) != 0) {
      facts.directory_not_found = true;
      output.directory.close();
      return;
    }
    if (facts.exists ? !find_name_of_existing(directory_status, facts) : !find_free_name(facts)) return;
    facts.directory_removes_no_name = is_append_only_directory(directory());
  }

  // The name must still lead to the file opened: another program may have put one there.
  bool find_name_of_existing(const struct stat& directory_status, OutputFacts& facts) {
    struct stat entry;
    facts.name_changed = fstatat(directory(), output.name.c_str(), &entry, 0) != 0 ||
                         !is_same_file(identity_of(entry), identity_of(status));
    // A file mounted over another lies on another file system than its
    // directory, or is the root of a mount of its own (a bind mount).
    facts.mounted_over = directory_status.st_dev != status.st_dev || is_mount_root(directory(), output.name);
    return !facts.name_changed;
  }

  // Anything under a new output's name now (a dangling symbolic link, say)
  // is refused, as creating the file through it would have been.
  bool find_free_name(OutputFacts& facts) {
    struct stat entry;
    if (fstatat(directory(), output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      (S_ISLNK(entry.st_mode) ? facts.dangling_link : facts.name_changed) = true;
      return false;
    }
    facts.not_told = errno != ENOENT;
    return !facts.not_told;
  }

  bool make_new_file(OutputWay way, OutputFacts& facts) {
    // A new output's mode goes to the creating open itself: no wider one exists even for a moment.
    mode_t mode = way == OutputWay::CREATED ? new_output_mode(input_status) : S_IRUSR | S_IWUSR;
    {
      EndingsHeld held;
      std::string name;
      int fd = make_fresh_file(directory(), mode, name);
      if (fd < 0) {
        facts.directory_takes_no_new_file = is_no_right_or_room(errno);
        return false;
      }
      output.data = OwnedFile(fd);
      arm_new_file(output.new_file, output.directory.handle, std::move(name));
    }
    struct stat made;
    if (way == OutputWay::CREATED) {
      facts.not_told = fstat(fd_of(output.data), &made) != 0;
      facts.is_input = !facts.not_told && is_refused_output(fd_of(output.data), made, input, input_status);
    }
    facts.view_of_input = is_input_in_a_view(input, output.new_file.name, output.name);
    return true;
  }

  void give_attributes(OutputFacts& facts) {
    facts.attributes_not_given = !give_output_attributes(fd_of(existing), status, fd_of(output.data));
  }

  void drop_new_file() {
    remove_new_file(output.new_file);
    output.data.close();
  }

  // A new output in a directory that lets no name go: made at its name at
  // once, as the temporary file could never take it.
  bool make_at_name(OutputFacts& facts) {
    existing = OwnedFile(open_file_at(directory(), output.name.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                      new_output_mode(input_status)));
    struct stat made;
    if (!existing.is_open() || fstat(fd_of(existing), &made) != 0) return false;
    facts.is_input = is_refused_output(fd_of(existing), made, input, input_status);
    return true;
  }

  // The temporary file beside the output also shows whether its directory
  // is a view of the input's.
  // It has no name: nothing is left of it by any end.
  bool make_temporary_beside(OutputFacts& facts) {
    EndingsHeld held;
    std::string name;
    output.data = OwnedFile(make_fresh_file(directory(), S_IRUSR | S_IWUSR, name));
    if (!output.data.is_open()) return false;
    facts.view_of_input = is_input_in_a_view(input, name, output.name);
    facts.not_told = unlinkat(directory(), name.c_str(), 0) != 0;
    return true;
  }

  bool make_temporary_elsewhere(OutputFacts&) {
    OwnedFile temporary_directory(open_file_at(AT_FDCWD, P_tmpdir, O_RDONLY | O_DIRECTORY));
    if (!temporary_directory.is_open()) return false;
    EndingsHeld held;
    std::string name;
    int fd = fd_of(temporary_directory);
    output.data = OwnedFile(make_fresh_file(fd, S_IRUSR | S_IWUSR, name));
    if (output.data.is_open() && unlinkat(fd, name.c_str(), 0) != 0) output.data.close();
    return output.data.is_open();
  }

  void refuse() {
    discard_output_file(output);
    output.name.clear();
    existing.close();
  }

  void ready(OutputWay way) {
    output.way = way;
    (way == OutputWay::AS_IT_IS ? output.data : output.existing) = std::move(existing);
  }
};

bool finish_new_file(OutputFile& output) {
  // The data reaches the disk before the name does, so a power cut leaves the old file or the whole new one.
  bool written = fsync(fd_of(output.data)) == 0;
  bool closed = output.data.close() && written;
  int directory = fd_of(output.directory);
  const char* from = output.new_file.name.c_str();
  const char* to = output.name.c_str();
  bool named = false;
  {
    EndingsHeld held;
    if (closed && output.way == OutputWay::REPLACED) {
      Replacement replaced = replace_opened_file(directory, from, to, fd_of(output.existing));
      named = replaced == Replacement::DONE;
      if (replaced == Replacement::OTHERS_FILE_LEFT) new_file_left(output.new_file);
    } else if (closed) {
      named = move_to_free_name(directory, from, to);
    }
    if (named) new_file_named(output.new_file);
  }
  if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  output.existing.close();
  bool synced = named && sync_directory(directory);
  output.directory.close();
  return synced;
}

// Empties the output and copies the whole conversion into it, if its
// name still leads to it: into a file no name leads to, the bytes would
// be lost.
bool finish_in_place(OutputFile& output) {
  int existing = fd_of(output.existing);
  int temporary = fd_of(output.data);
  struct stat opened, found;
  if (fstat(existing, &opened) != 0) return false;
  if (output.directory.is_open() &&
      (fstatat(fd_of(output.directory), output.name.c_str(), &found, 0) != 0 ||
       !is_same_file(identity_of(found), identity_of(opened)))) {
    return false;
  }
  if (ftruncate(existing, 0) != 0 || lseek(temporary, 0, SEEK_SET) != 0 ||
      !copy_rest_of_file(output.data.handle, output.existing.handle)) {
    return false;
  }
  bool synced = fsync(existing) == 0 || errno == EINVAL;
  output.data.close();
  output.directory.close();
  return output.existing.close() && synced;
}

}  // namespace

bool open_output_file(const char* name, FileHandle input, OutputFile& output) {
  PosixOutput system{name, static_cast<int>(input), output};
  OutputFacts facts;
  return run_output_plan(system, facts) == Refusal::NONE;
}

bool finish_output_file(OutputFile& output) {
  switch (output.way) {
    case OutputWay::AS_IT_IS:
      return output.data.close();
    case OutputWay::IN_PLACE:
    case OutputWay::CREATED_AT_NAME:
      return finish_in_place(output);
    case OutputWay::CREATED:
    case OutputWay::REPLACED:
      break;
  }
  return finish_new_file(output);
}

void discard_output_file(OutputFile& output) {
  if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  output.data.close();
  output.existing.close();
  output.directory.close();
}
