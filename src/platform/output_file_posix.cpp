// POSIX outputs. An existing regular output is never emptied: the
// conversion goes to a new file beside it, `.dorvanel-XXXXXX`, which is
// renamed over it only when the run has succeeded. A missed alias of the
// input then costs nothing: the input is read whole through its own open
// file before its name is given to the conversion. A new output is made
// the same way and takes its name only where no file has it meanwhile.
//
//   open_output_file
//     no file has the name   start_created_output: the new file, armed
//     a device or a pipe     the output itself (AS_IT_IS)
//     a regular file         checked, locked, then start_replacement: the
//                            new file with the output's owner and mode;
//                            where the facts say a new file cannot stand
//                            in for it, emptied and written (IN_PLACE)
//   finish_output_file       rename (REPLACED) or take the free name
//                            (CREATED), then disarm; on failure remove
//   discard_output_file      remove the new file, close everything
#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cstring>
#include <ctime>
#include <string>

#include "platform/ending.h"
#include "platform/file_locks_posix.h"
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

constexpr char NEW_NAME_PREFIX[] = ".dorvanel-";
constexpr std::size_t NEW_NAME_RANDOM = 6;

// A fresh ".dorvanel-XXXXXX".
std::string make_new_name() {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[NEW_NAME_RANDOM];
  if (getentropy(noise, sizeof noise) != 0) {
    unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                          static_cast<unsigned long>(std::time(nullptr)) ^
                          static_cast<unsigned long>(clock());
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(mixed >>= 5);
  }
  std::string name = NEW_NAME_PREFIX;
  for (unsigned char byte : noise) name += LETTERS[byte % (sizeof LETTERS - 1)];
  return name;
}

// Creates the new file in the output's directory under a name no one else
// uses, and arms its removal, with the endings held so that it never
// exists unarmed. False with errno set.
bool create_new_file(OutputFile& output, mode_t mode) {
  EndingsHeld held;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    output.new_name = make_new_name();
    fd = openat(fd_of(output.directory), output.new_name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    output.new_name.clear();
    return false;  // errno as the open left it: releasing the endings keeps it
  }
  output.data = OwnedFile(fd);
  arm_new_file_removal(output.directory.handle, output.new_name);
  return true;
}

// Splits `path` into the directory to open and the last name; false when
// it has no last name ("dir/").
bool split_last_name(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty();
}

OwnedFile open_directory(const std::string& directory) {
  return OwnedFile(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// True when the file has an access-control list that a new file would not get.
bool has_access_list(int fd) {
#ifdef __linux__
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
#else
  static_cast<void>(fd);
  return false;
#endif
}

// Starts a new output `name` that does not exist yet: the new file goes
// beside where it will be. False to refuse it.
bool start_created_output(const char* name, int input_fd, const struct stat& input_status,
                          OutputFile& output) {
  std::string directory_name;
  if (!split_last_name(name, directory_name, output.name)) return false;
  output.directory = open_directory(directory_name);
  if (!output.directory.is_open()) return false;
  struct stat entry;
  // A dangling symbolic link under the name is refused, as it was by creating the file.
  if (fstatat(fd_of(output.directory), output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return false;
  }
  // The mode goes to the creating open itself: no wider one exists even for a moment.
  if (!create_new_file(output, new_output_mode(input_status))) return false;
  struct stat made;
  if (fstat(fd_of(output.data), &made) != 0 ||
      is_refused_output(fd_of(output.data), made, input_fd, input_status)) {
    discard_output_file(output);
    return false;
  }
  output.way = OutputWay::CREATED;
  return true;
}

// Where the output's name leads: its directory, open, and its last name
// there, through any symbolic link to the file itself. Sets
// `facts.name_not_renamed_over` where the rename could not replace the
// open file: no directory to be had, the name no longer leads to it, or
// it lies on another file system than its directory (a mount point).
void find_output_directory(const char* name, const struct stat& status, OutputFacts& facts,
                           OutputFile& output) {
  char resolved[PATH_MAX];
  std::string directory_name;
  if (realpath(name, resolved) == nullptr ||
      !split_last_name(resolved, directory_name, output.name)) {
    facts.name_not_renamed_over = true;
    return;
  }
  output.directory = open_directory(directory_name);
  struct stat entry, directory_status;
  facts.name_not_renamed_over =
      !output.directory.is_open() ||
      fstatat(fd_of(output.directory), output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      entry.st_dev != status.st_dev || entry.st_ino != status.st_ino ||
      fstat(fd_of(output.directory), &directory_status) != 0 ||
      directory_status.st_dev != status.st_dev;
}

// Makes the new file that replaces the existing regular output and gives
// it the output's owner, group and permission bits, learning the facts
// that only trying shows. False to refuse the output.
bool start_replacement(const char* name, const struct stat& status, OutputFacts& facts,
                       OutputFile& output) {
  find_output_directory(name, status, facts, output);
  if (choose_output_way(facts) != OutputWay::REPLACED) return true;
  if (!create_new_file(output, S_IRUSR | S_IWUSR)) {
    facts.directory_takes_no_new_file = errno == EACCES || errno == EPERM || errno == EROFS;
    return facts.directory_takes_no_new_file;
  }
  struct stat made;
  bool same_owner = fstat(fd_of(output.data), &made) == 0 && made.st_uid == status.st_uid &&
                    made.st_gid == status.st_gid;
  // The owner first: a change of owner clears the set-id bits.
  facts.attributes_not_given =
      (!same_owner && fchown(fd_of(output.data), status.st_uid, status.st_gid) != 0) ||
      fchmod(fd_of(output.data), status.st_mode & 07777) != 0;
  if (facts.attributes_not_given) discard_output_file(output);
  return true;
}

// Gives the new file the output's name where no file has it.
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

}  // namespace

bool open_output_file(const char* name, FileHandle input, OutputFile& output) {
  output = OutputFile{};
  int input_fd = static_cast<int>(input);
  struct stat input_status;
  if (fstat(input_fd, &input_status) != 0) return false;
  // No O_TRUNC: nothing may be emptied before it is known not to be the input.
  OwnedFile existing(open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!existing.is_open()) {
    return errno == ENOENT && start_created_output(name, input_fd, input_status, output);
  }
  int fd = fd_of(existing);
  struct stat status;
  if (fstat(fd, &status) != 0 || is_refused_output(fd, status, input_fd, input_status)) return false;
  if (S_ISBLK(status.st_mode)) return false;  // a disk or a partition is never an output
  OutputFacts facts;
  facts.exists = true;
  facts.holds_no_data = !S_ISREG(status.st_mode);
  if (choose_output_way(facts) == OutputWay::REPLACED) {
    // An existing file without any write permission is read-only, even for root.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    if (!lock_whole_file(fd, LockKind::EXCLUSIVE)) return false;
    facts.more_than_one_link = status.st_nlink > 1;
    facts.own_access_list = has_access_list(fd);
  }
  if (choose_output_way(facts) == OutputWay::REPLACED &&
      !start_replacement(name, status, facts, output)) {
    return false;
  }
  output.way = choose_output_way(facts);
  if (output.way == OutputWay::REPLACED) {
    output.existing = std::move(existing);
    return true;
  }
  // AS_IT_IS or IN_PLACE: the bytes go to the output itself.
  output.directory.close();
  if (output.way == OutputWay::IN_PLACE && ftruncate(fd, 0) != 0) return false;
  output.data = std::move(existing);
  return true;
}

bool finish_output_file(OutputFile& output) {
  bool closed = output.data.close();
  if (output.way != OutputWay::CREATED && output.way != OutputWay::REPLACED) return closed;
  int directory = fd_of(output.directory);
  const char* from = output.new_name.c_str();
  const char* to = output.name.c_str();
  bool named = false;
  {
    EndingsHeld held;
    named = closed && (output.way == OutputWay::REPLACED
                           ? renameat(directory, from, directory, to) == 0
                           : move_to_free_name(directory, from, to));
    if (named) disarm_new_file_removal();
  }
  if (!named) remove_armed_new_file();
  output.existing.close();
  output.directory.close();
  return named;
}

void discard_output_file(OutputFile& output) {
  if (!output.new_name.empty()) remove_armed_new_file();
  output.new_name.clear();
  output.data.close();
  output.existing.close();
  output.directory.close();
}
