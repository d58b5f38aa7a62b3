// The steps of the output plan on POSIX.
#include "platform/output_steps_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/ending.h"
#include "platform/file_locks_posix.h"
#include "platform/file_open_posix.h"
#include "platform/opened_input_posix.h"
#include "platform/output_attributes_posix.h"
#include "platform/output_facts_posix.h"
#include "platform/output_names_posix.h"
#include "platform/output_place_posix.h"
#include "platform/same_file_posix.h"
#include "platform/unnamed_file_posix.h"
#include "platform/views_posix.h"

namespace {

int fd_of(const OwnedFile& file) { return static_cast<int>(file.handle); }

// The permission bits a new output is created with: the input's read,
// write and execute bits as they are now (never set-id or sticky), so
// that the copy of a private file is as private; 0666 for an input that
// is no regular file. The umask still applies.
mode_t new_output_mode(int input, const struct stat& input_status) {
  struct stat now;
  if (!S_ISREG(input_status.st_mode)) return 0666;
  if (fstat(input, &now) != 0) now = input_status;
  return now.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

// The errors of a new file that say the directory takes none: no right to
// it, or no room for one more file in it.
bool is_no_right_or_room(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

}  // namespace

int PosixOutput::directory() const { return fd_of(output.directory); }

void PosixOutput::find_output(OutputFacts& facts) {
  // Asked at the input's open: what the checks compare stays so while it is open.
  if (!opened_input_status(input, input_status) && fstat(input, &input_status) != 0) {
    facts.not_told = true;
    return;
  }
  input_through_view = is_seen_through_view(input);
  // No O_TRUNC: nothing may be emptied before it is known not to be the input.
  existing = OwnedFile(open_file_at(AT_FDCWD, path, O_WRONLY));
  // A running program cannot be opened for writing, but a new file can take its place.
  if (!existing.is_open() && errno == ETXTBSY) {
    existing = OwnedFile(open_file_at(AT_FDCWD, path, O_RDONLY));
    facts.running_program = existing_read_only = existing.is_open();
  }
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
  existing_seen = file_system_seen_through(fd);
  facts.is_input = is_refused_output(status, existing_seen.view, input_status, input_through_view);
  facts.is_disk = S_ISBLK(status.st_mode);
  facts.is_device_or_pipe = !S_ISREG(status.st_mode);
}

void PosixOutput::find_file_facts(OutputFacts& facts) {
  int fd = fd_of(existing);
  // Without any write permission a file is read-only, even for root.
  facts.read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (facts.read_only) return;
  // Open for reading only, a running program takes only a shared lock.
  facts.held = !lock_whole_file(fd, facts.running_program ? LockKind::SHARED : LockKind::EXCLUSIVE);
  if (facts.held) return;
  facts.more_than_one_link = status.st_nlink > 1;
  facts.own_access_list = has_own_access_list(fd);
  facts.seen_through_view = existing_seen.fuse;
}

// The output's directory, open, and its last name there: the name as
// given, so that no path needs to resolve (a working directory deeper than
// PATH_MAX has none), but for a symbolic link, whose target's directory
// the new file must go in.
void PosixOutput::find_place(OutputFacts& facts) {
  std::string directory_name;
  struct stat entry;
  bool link = facts.exists && lstat(path, &entry) == 0 && S_ISLNK(entry.st_mode);
  char resolved[PATH_MAX];
  const char* place = link ? realpath(path, resolved) : path;
  if (place != nullptr && split_last_name(place, directory_name, output.name)) {
    output.directory = open_directory(directory_name);
  }
  struct stat directory_status;
  bool append_only = false;
  if (!output.directory.is_open() || !status_of_directory(directory(), directory_status, append_only)) {
    facts.directory_not_found = true;
    output.directory.close();
    return;
  }
  directory_through_view = is_seen_through_view(directory());
  facts.seen_in_a_view = directory_through_view || input_through_view || (facts.exists && existing_seen.view);
  if (facts.exists ? !find_name_of_existing(directory_status, facts)
                    : !find_free_name(directory_status, facts)) {
    return;
  }
  facts.directory_is_append_only = append_only;
}

// The name must still lead to the file opened: another program may have put one there.
bool PosixOutput::find_name_of_existing(const struct stat& directory_status, OutputFacts& facts) {
  // The name was resolved to its last link's target: a link under it now was put there meanwhile.
  struct stat entry;
  bool mount_root = false;
  facts.name_changed = !status_of_name(directory(), output.name, entry, mount_root) ||
                       !is_same_file(identity_of(entry), identity_of(status));
  // A file mounted over another lies on another file system than its
  // directory, or is the root of a mount of its own (a bind mount).
  facts.mounted_over = directory_status.st_dev != status.st_dev || mount_root;
  return !facts.name_changed;
}

// Anything under a new output's name now (a dangling symbolic link, say)
// is refused, as creating the file through it would have been; so is a
// directory on a file system stored in the input (a loop-mounted image),
// before anything is made there: making it would change the input.
bool PosixOutput::find_free_name(const struct stat& directory_status, OutputFacts& facts) {
  facts.is_input = is_refused_output(directory_status, directory_through_view, input_status, input_through_view);
  if (facts.is_input) return false;
  struct stat entry;
  if (fstatat(directory(), output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    (S_ISLNK(entry.st_mode) ? facts.dangling_link : facts.name_changed) = true;
    return false;
  }
  facts.not_told = errno != ENOENT;
  return !facts.not_told;
}

// Without a name where no view is seen (nothing is left of it by any
// end); else under a fresh name, which also shows whether the directory
// is a view of the input's.
bool PosixOutput::make_new_file(OutputWay way, OutputFacts& facts) {
  // A new output's mode goes to the creating open itself: no wider one exists even for a moment.
  mode_t mode = way == OutputWay::REPLACED ? S_IRUSR | S_IWUSR : new_output_mode(input, input_status);
  if (!facts.seen_in_a_view) output.data = OwnedFile(make_unnamed_file(directory(), mode));
  output.data_unnamed = output.data.is_open();
  // In an append-only directory only an unnamed file can take the name at the end.
  if (!output.data_unnamed && way == OutputWay::CREATED_AT_NAME) return false;
  if (!output.data_unnamed) {
    EndingsHeld held;
    if (facts.seen_in_a_view && !probe_beside(facts)) return false;
    std::string name;
    int fd = make_fresh_file(directory(), mode, name);
    if (fd < 0) {
      facts.directory_takes_no_new_file = is_no_right_or_room(errno);
      return false;
    }
    output.data = OwnedFile(fd);
    arm_new_file(output.new_file, output.directory.handle, std::move(name));
    if (!facts.view_probed) {
      facts.view_of_input = is_input_in_a_view(input, output.new_file.name, output.name);
      facts.view_probed = true;
    }
  }
  struct stat made;
  if (way != OutputWay::REPLACED) {
    facts.not_told = fstat(fd_of(output.data), &made) != 0;
    facts.is_input = !facts.not_told && is_refused_output(made, is_seen_through_view(fd_of(output.data)),
                                                          input_status, input_through_view);
  }
  return true;
}

// In a view, a fresh file made beside the output and removed again shows
// whether the view is of the input's directory, and whether the directory
// lets a name go: a view answers no question of an append-only directory
// behind it, where a new file could never go again. The fresh file stays
// there then (empty: nothing can remove it), and the output goes in place.
bool PosixOutput::probe_beside(OutputFacts& facts) {
  std::string name;
  OwnedFile probe(make_fresh_file(directory(), S_IRUSR | S_IWUSR, name));
  if (!probe.is_open()) {
    facts.directory_takes_no_new_file = is_no_right_or_room(errno);
    return false;
  }
  facts.view_of_input = is_input_in_a_view(input, name, output.name);
  facts.view_probed = true;
  if (unlinkat(directory(), name.c_str(), 0) == 0) return true;
  (errno == EPERM ? facts.directory_is_append_only : facts.not_told) = true;
  return false;
}

void PosixOutput::give_attributes(OutputFacts& facts) {
  facts.attributes_not_given =
      !give_output_attributes(fd_of(existing), status, fd_of(output.data), output.data_unnamed);
}

void PosixOutput::drop_new_file() {
  remove_new_file(output.new_file);
  output.data.close();
  output.data_unnamed = false;
}

// A new output in a directory that lets no name go: made at its name at
// once, as the temporary file could never take it.
bool PosixOutput::make_at_name(OutputFacts& facts) {
  existing = OwnedFile(open_file_at(directory(), output.name.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                    new_output_mode(input, input_status)));
  struct stat made;
  if (!existing.is_open() || fstat(fd_of(existing), &made) != 0) return false;
  facts.is_input = is_refused_output(made, is_seen_through_view(fd_of(existing)), input_status, input_through_view);
  return true;
}

// The temporary file beside the output also shows whether its directory
// is a view of the input's.
// It has no name: nothing is left of it by any end.
bool PosixOutput::make_temporary_beside(OutputFacts& facts) {
  output.conversion_directory = OwnedFile(dup(directory()));
  if (!facts.seen_in_a_view && make_unnamed_temporary()) return true;
  EndingsHeld held;
  std::string name;
  output.data = OwnedFile(make_fresh_file(directory(), S_IRUSR | S_IWUSR, name));
  if (!output.data.is_open()) return false;
  facts.view_of_input = is_input_in_a_view(input, name, output.name);
  facts.view_probed = true;
  if (unlinkat(directory(), name.c_str(), 0) == 0) return true;
  // A file that cannot go again: the directory is append-only (a view
  // said nothing of it), and the conversion goes to the temporary directory.
  (errno == EPERM ? facts.directory_is_append_only : facts.not_told) = true;
  output.data.close();
  return false;
}

// The temporary file without a name in `output.conversion_directory`,
// which can be named at the end and so kept across a power cut while the
// output is written.
bool PosixOutput::make_unnamed_temporary() {
  output.data = OwnedFile(make_unnamed_file(fd_of(output.conversion_directory), S_IRUSR | S_IWUSR));
  output.data_unnamed = output.data.is_open();
  return output.data_unnamed;
}

// In the temporary directory: TMPDIR, as every program that makes
// temporary files reads it, where it names a directory by an absolute
// path that opens; else /tmp.
bool PosixOutput::make_temporary_elsewhere(OutputFacts&) {
  OwnedFile temporary_directory;
  const char* chosen = getenv("TMPDIR");
  if (chosen != nullptr && chosen[0] == '/') {
    temporary_directory = OwnedFile(open_file_at(AT_FDCWD, chosen, O_RDONLY | O_DIRECTORY));
  }
  if (!temporary_directory.is_open()) {
    temporary_directory = OwnedFile(open_file_at(AT_FDCWD, P_tmpdir, O_RDONLY | O_DIRECTORY));
  }
  if (!temporary_directory.is_open()) return false;
  output.conversion_directory = std::move(temporary_directory);
  if (make_unnamed_temporary()) return true;
  EndingsHeld held;
  std::string name;
  int fd = fd_of(output.conversion_directory);
  output.data = OwnedFile(make_fresh_file(fd, S_IRUSR | S_IWUSR, name));
  if (output.data.is_open() && unlinkat(fd, name.c_str(), 0) != 0) output.data.close();
  return output.data.is_open();
}

void PosixOutput::refuse() {
  discard_output_file(output);
  output.name.clear();
  existing.close();
}

void PosixOutput::ready(OutputWay way) {
  output.way = way;
  output.target_read_only = way != OutputWay::AS_IT_IS && existing_read_only;
  (way == OutputWay::AS_IT_IS ? output.data : output.target) = std::move(existing);
}
