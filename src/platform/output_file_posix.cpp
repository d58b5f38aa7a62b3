// POSIX outputs. An existing output is never emptied before the whole
// conversion is there: it goes to a new file beside the output,
// `.dorvanel-XXXXXX`, renamed over it only when the run has succeeded, or,
// for a file that a new file cannot stand in for, to a temporary file that
// is copied into the output at the end. A missed alias of the input (a
// view that numbers its own files) then costs nothing: the input has been
// read whole before anything of the output changes. A new output is made
// the same way and takes its name only where no file has it meanwhile.
//
//   open_output_file
//     a device or a pipe     the output itself (AS_IT_IS)
//     no file has the name   the new file, armed (CREATED)
//     a regular file         checked, locked, then the new file with the
//                            output's owner, mode and attributes (REPLACED),
//                            or, where the facts say a new file cannot
//                            stand in for it, a temporary file (IN_PLACE)
//   finish_output_file       synced; the new file exchanged with the file
//                            opened (REPLACED) or moved to the free name
//                            (CREATED), the directory synced; or the
//                            temporary file copied into the output (IN_PLACE)
//   discard_output_file      the new file removed, everything closed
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
#include "platform/in_place_copy_posix.h"
#include "platform/output_attributes_posix.h"
#include "platform/output_names_posix.h"
#include "platform/output_place_posix.h"
#include "platform/same_file_posix.h"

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

// Creates the new file in the output's directory and arms its removal,
// with the endings held so that it never exists unarmed. False with
// errno set.
bool create_new_file(OutputFile& output, mode_t mode) {
  EndingsHeld held;
  int fd = make_fresh_file(fd_of(output.directory), mode, output.new_name);
  if (fd < 0) {
    output.new_name.clear();
    return false;  // errno as the open left it: releasing the endings keeps it
  }
  output.data = OwnedFile(fd);
  arm_new_file_removal(output.directory.handle, output.new_name);
  return true;
}

// The ways a step of the open can end.
enum class Step { DONE, REFUSED };

// The temporary file an output written in place is converted into: beside
// the output where its directory takes one (it then also shows whether
// that directory is a view of the input's), else in the temporary
// directory (TMPDIR, else /tmp). It has no name: nothing is left of it by
// any end.
Step make_temporary_file(int input, const OutputFacts& facts, OutputFile& output) {
  EndingsHeld held;
  std::string name;
  if (output.directory.is_open() && !facts.directory_removes_no_name &&
      !facts.directory_takes_no_new_file) {
    int directory = fd_of(output.directory);
    OwnedFile beside(make_fresh_file(directory, S_IRUSR | S_IWUSR, name));
    if (beside.is_open()) {
      bool is_input = is_input_in_a_view(input, directory, name, output.name);
      bool removed = unlinkat(directory, name.c_str(), 0) == 0;
      if (is_input || !removed) return Step::REFUSED;
      output.data = std::move(beside);
      return Step::DONE;
    }
  }
  // TMPDIR, as every program that makes temporary files reads it, where
  // it names a directory by an absolute path that opens; else /tmp.
  OwnedFile temporary_directory;
  const char* chosen = getenv("TMPDIR");
  if (chosen != nullptr && chosen[0] == '/') {
    temporary_directory = OwnedFile(open(chosen, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!temporary_directory.is_open()) {
    temporary_directory = OwnedFile(open(P_tmpdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!temporary_directory.is_open()) return Step::REFUSED;
  int directory = fd_of(temporary_directory);
  OwnedFile elsewhere(make_fresh_file(directory, S_IRUSR | S_IWUSR, name));
  if (!elsewhere.is_open() || unlinkat(directory, name.c_str(), 0) != 0) return Step::REFUSED;
  output.data = std::move(elsewhere);
  return Step::DONE;
}

// Where the output's name is: its directory, open, and its last name
// there, through any symbolic link to the file itself. Refused when the
// name no longer leads to the file opened (another program put a file
// there meanwhile), and for a new output, when the name is a dangling
// symbolic link or its directory cannot be had.
Step find_output_place(const char* name, const struct stat& status, OutputFacts& facts,
                       OutputFile& output) {
  std::string directory_name;
  if (!facts.exists) {
    if (!split_last_name(name, directory_name, output.name)) return Step::REFUSED;
    output.directory = open_directory(directory_name);
    struct stat entry;
    // A dangling symbolic link under the name is refused, as it was by creating the file.
    if (!output.directory.is_open() ||
        fstatat(fd_of(output.directory), output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT) {
      return Step::REFUSED;
    }
    facts.directory_removes_no_name = is_append_only_directory(fd_of(output.directory));
    return Step::DONE;
  }
  char resolved[PATH_MAX];
  if (realpath(name, resolved) == nullptr || !split_last_name(resolved, directory_name, output.name)) {
    facts.name_not_renamed_over = true;
    return Step::DONE;
  }
  output.directory = open_directory(directory_name);
  struct stat entry, directory_status;
  if (!output.directory.is_open() || fstat(fd_of(output.directory), &directory_status) != 0) {
    facts.name_not_renamed_over = true;
    return Step::DONE;
  }
  int directory = fd_of(output.directory);
  if (fstatat(directory, output.name.c_str(), &entry, 0) != 0 || !is_same_file(entry, status)) {
    return Step::REFUSED;
  }
  // A file mounted over another lies on another file system than its
  // directory, or is the root of a mount of its own (a bind mount).
  facts.name_not_renamed_over =
      directory_status.st_dev != status.st_dev || is_mount_root(directory, output.name);
  facts.directory_removes_no_name = is_append_only_directory(directory);
  return Step::DONE;
}

// Makes the new file that replaces the existing output, learning the
// facts that only trying shows.
Step start_replacement(int input, int existing, const struct stat& status, OutputFacts& facts,
                       OutputFile& output) {
  if (!create_new_file(output, S_IRUSR | S_IWUSR)) {
    // No right to the directory, or no room for one more file in it.
    if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ENOSPC && errno != EDQUOT) {
      return Step::REFUSED;
    }
    facts.directory_takes_no_new_file = true;
    return Step::DONE;
  }
  if (is_input_in_a_view(input, fd_of(output.directory), output.new_name, output.name)) {
    discard_output_file(output);
    return Step::REFUSED;
  }
  facts.attributes_not_given = !give_output_attributes(existing, status, fd_of(output.data));
  if (facts.attributes_not_given) {
    remove_armed_new_file();
    output.new_name.clear();
    output.data.close();
  }
  return Step::DONE;
}

// Starts a new output: the new file goes beside where it will be.
Step start_created_output(int input, const struct stat& input_status, OutputFile& output) {
  // A directory on a file system stored in the input (a loop-mounted
  // image) is refused before anything is made there: making it would
  // change the input.
  struct stat directory_status;
  if (fstat(fd_of(output.directory), &directory_status) != 0 ||
      is_refused_output(fd_of(output.directory), directory_status, input, input_status)) {
    return Step::REFUSED;
  }
  // The mode goes to the creating open itself: no wider one exists even for a moment.
  if (!create_new_file(output, new_output_mode(input_status))) return Step::REFUSED;
  struct stat made;
  if (fstat(fd_of(output.data), &made) != 0 ||
      is_refused_output(fd_of(output.data), made, input, input_status) ||
      is_input_in_a_view(input, fd_of(output.directory), output.new_name, output.name)) {
    discard_output_file(output);
    return Step::REFUSED;
  }
  return Step::DONE;
}

bool finish_new_file(OutputFile& output) {
  // The data reaches the disk before the name does, so a power cut leaves the old file or the whole new one.
  bool written = fsync(fd_of(output.data)) == 0;
  bool closed = output.data.close() && written;
  int directory = fd_of(output.directory);
  const char* from = output.new_name.c_str();
  const char* to = output.name.c_str();
  bool named = false;
  bool swapped_out = false;
  {
    EndingsHeld held;
    named = closed && (output.way == OutputWay::REPLACED
                           ? replace_opened_file(directory, from, to, fd_of(output.existing), swapped_out)
                           : move_to_free_name(directory, from, to));
    if (named || swapped_out) disarm_new_file_removal();
  }
  if (!named) remove_armed_new_file();
  output.new_name.clear();
  output.existing.close();
  bool synced = named && sync_directory(directory);
  output.directory.close();
  return synced;
}

// Copies the whole conversion over the output, if its name still leads
// to it: into a file no name leads to, the bytes would be lost. An ending
// signal waits for the copy to end, so the output is never left cut by one.
bool finish_in_place(OutputFile& output) {
  EndingsHeld held;
  int existing = fd_of(output.existing);
  int temporary = fd_of(output.data);
  struct stat opened, found;
  if (fstat(existing, &opened) != 0) return false;
  if (output.directory.is_open() &&
      (fstatat(fd_of(output.directory), output.name.c_str(), &found, 0) != 0 ||
       !is_same_file(found, opened))) {
    return false;
  }
  if (!copy_conversion_in_place(temporary, existing)) return false;
  bool synced = fsync(existing) == 0 || errno == EINVAL;
  output.data.close();
  output.directory.close();
  return output.existing.close() && synced;
}

}  // namespace

bool open_output_file(const char* name, FileHandle input, OutputFile& output) {
  output = OutputFile{};
  int input_fd = static_cast<int>(input);
  struct stat input_status;
  if (fstat(input_fd, &input_status) != 0) return false;
  OutputFacts facts;
  struct stat status = {};
  // No O_TRUNC: nothing may be emptied before it is known not to be the input.
  OwnedFile existing(open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (existing.is_open()) {
    int fd = fd_of(existing);
    if (fstat(fd, &status) != 0 || is_refused_output(fd, status, input_fd, input_status)) return false;
    // A disk is never an output, even where a name completed from the input's leads to one.
    if (S_ISBLK(status.st_mode)) return false;
    facts.exists = true;
    facts.holds_no_data = !S_ISREG(status.st_mode);
  } else if (errno != ENOENT) {
    return false;
  }
  if (choose_output_way(facts) == OutputWay::AS_IT_IS) {
    output.way = OutputWay::AS_IT_IS;
    output.data = std::move(existing);
    return true;
  }
  if (facts.exists) {
    int fd = fd_of(existing);
    // An existing file without any write permission is read-only, even for root.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    if (!lock_whole_file(fd, LockKind::EXCLUSIVE)) return false;
    facts.more_than_one_link = status.st_nlink > 1;
    facts.own_access_list = has_own_access_list(fd);
    facts.seen_through_view = is_seen_through_fuse(fd);
  }
  if (find_output_place(name, status, facts, output) == Step::REFUSED) return false;
  if (choose_output_way(facts) == OutputWay::CREATED) {
    output.way = OutputWay::CREATED;
    return start_created_output(input_fd, input_status, output) == Step::DONE;
  }
  if (choose_output_way(facts) == OutputWay::REPLACED &&
      start_replacement(input_fd, fd_of(existing), status, facts, output) == Step::REFUSED) {
    return false;
  }
  output.way = choose_output_way(facts);
  if (output.way == OutputWay::IN_PLACE) {
    if (!facts.exists) {
      // A new output in a directory that lets no name go: made at its name
      // at once, as the temporary file could never take it.
      existing = OwnedFile(openat(fd_of(output.directory), output.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                  new_output_mode(input_status)));
      struct stat made;
      if (!existing.is_open() || fstat(fd_of(existing), &made) != 0 ||
          is_refused_output(fd_of(existing), made, input_fd, input_status)) {
        return false;
      }
    }
    if (make_temporary_file(input_fd, facts, output) == Step::REFUSED) return false;
  }
  output.existing = std::move(existing);
  return true;
}

bool finish_output_file(OutputFile& output) {
  switch (output.way) {
    case OutputWay::AS_IT_IS:
      return output.data.close();
    case OutputWay::IN_PLACE:
      return finish_in_place(output);
    case OutputWay::CREATED:
    case OutputWay::REPLACED:
      break;
  }
  return finish_new_file(output);
}

void discard_output_file(OutputFile& output) {
  if (!output.new_name.empty()) remove_armed_new_file();
  output.new_name.clear();
  output.data.close();
  output.existing.close();
  output.directory.close();
}
