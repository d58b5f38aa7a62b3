// POSIX files. There are no share modes, so "no one else may write while
// we hold the file" is obtained with advisory locks that belong to the
// open file (honoured by every other run of this tool), and "the output
// is not the input, nor the file standard output goes to" with a
// comparison of the files' status. Only regular files are locked: on a
// device or a pipe a lock protects no data and would only keep other runs
// from sharing it.
//
// No comparison of status can see every alias (a FUSE view that numbers
// its own inodes, stale attributes in a view's cache), so an existing
// output is never emptied: the conversion goes to a new file beside it,
// which is renamed over it only when the run has succeeded. A missed alias
// of the input then costs nothing: the input is read whole through its own
// open file before its name is given to the conversion.
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif

#include <cstring>
#include <ctime>
#include <string>

#include "file_identity.h"

namespace {

enum class LockKind { SHARED, EXCLUSIVE };

// Locks the whole file. False only when another holder's lock conflicts;
// a file system without lock support is used without locks. The lock
// belongs to this open of the file, never to the process: closing another
// descriptor of the same file (a refused output candidate) keeps it.
#ifdef F_OFD_SETLK
bool lock_whole_file(int fd, LockKind kind) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::SHARED ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return errno != EAGAIN && errno != EACCES;
  }
}
#else
// Without open-file-description locks (macOS, the BSDs), flock: fcntl's
// per-process locks would all go with the first close of any descriptor.
bool lock_whole_file(int fd, LockKind kind) {
  for (;;) {
    if (flock(fd, (kind == LockKind::SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return errno != EWOULDBLOCK && errno != EAGAIN;
  }
}
#endif

// True when the open file is seen through a file system that shows the
// files of others, with a device number (and perhaps inode bits) of its
// own: FUSE and overlayfs on Linux. Elsewhere every other device is taken
// to be such a view.
bool is_seen_through_view(int fd) {
#ifdef __linux__
  constexpr long FUSE_MAGIC = 0x65735546;
  constexpr long OVERLAY_MAGIC = 0x794c7630;
  struct statfs file_system;
  if (fstatfs(fd, &file_system) != 0) return true;
  return file_system.f_type == FUSE_MAGIC || file_system.f_type == OVERLAY_MAGIC;
#else
  static_cast<void>(fd);
  return true;
#endif
}

FileIdentity identity_of(int fd, const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.through_view = is_seen_through_view(fd);
  return identity;
}

enum class Unknown { REFUSED, ALLOWED };

// True when the file, open on `fd`, may be the regular file that standard
// output writes to, so that the tool's messages would land in the data.
// When standard output is open but its status cannot be had, `unknown`
// says. A pipe or a terminal takes the data and then the report in turn:
// never refused.
bool is_standard_output_file(int fd, const struct stat& status, Unknown unknown) {
  struct stat standard_output;
  if (fstat(STDOUT_FILENO, &standard_output) != 0) {
    return errno != EBADF && unknown == Unknown::REFUSED;
  }
  return S_ISREG(standard_output.st_mode) &&
         may_be_same_file(identity_of(fd, status), identity_of(STDOUT_FILENO, standard_output));
}

// The status of the file a loop device reads and writes, when `device` is
// a bound loop device (Linux); false otherwise.
bool loop_backing_file(dev_t device, struct stat& backing) {
#ifdef __linux__
  constexpr unsigned LOOP_MAJOR_NUMBER = 7;
  if (major(device) != LOOP_MAJOR_NUMBER) return false;
  char place[96];
  std::snprintf(place, sizeof place, "/sys/dev/block/%u:%u/loop/backing_file", major(device),
                minor(device));
  int fd = open(place, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char path[PATH_MAX + 1];
  ssize_t length = read(fd, path, PATH_MAX);
  close(fd);
  if (length <= 0) return false;
  if (path[length - 1] == '\n') --length;
  path[length] = '\0';
  return stat(path, &backing) == 0;
#else
  static_cast<void>(device);
  static_cast<void>(backing);
  return false;
#endif
}

// True when the loop device `device` reads and writes the file `file`.
bool loop_device_backed_by(dev_t device, const struct stat& file) {
  struct stat backing;
  return loop_backing_file(device, backing) && backing.st_dev == file.st_dev &&
         backing.st_ino == file.st_ino;
}

// True when one of the two files is stored in the other through a loop
// device: `a` is such a device, or lies on a file system mounted from one.
bool lies_in(const struct stat& a, const struct stat& b) {
  return (S_ISBLK(a.st_mode) && loop_device_backed_by(a.st_rdev, b)) ||
         loop_device_backed_by(a.st_dev, b);
}

// True when the output candidate must not be written while `input` is
// read: the input by any name or mount, one stored in the other, or the
// file standard output writes to (the report would land in the data).
bool is_refused_output(int output_fd, const struct stat& output, int input_fd,
                       const struct stat& input) {
  return may_be_same_file(identity_of(output_fd, output), identity_of(input_fd, input)) ||
         lies_in(output, input) || lies_in(input, output) ||
         is_standard_output_file(output_fd, output, Unknown::REFUSED);
}

FileHandle refuse(int fd) {
  close(fd);
  return NO_FILE;
}

// The permission bits a new output is created with: the input's read,
// write and execute bits (never set-id or sticky), so that the copy of a
// private file is as private; 0666 for an input that is no regular file.
// The umask still applies.
mode_t new_output_mode(const struct stat& input_status) {
  if (!S_ISREG(input_status.st_mode)) return 0666;
  return input_status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

// --- The new file that becomes the output at the end of a run ---

constexpr char NEW_NAME_PREFIX[] = ".dorvanel-";
constexpr std::size_t NEW_NAME_RANDOM = 6;

// The output being written through a new file. The signal handlers read
// `directory` and `new_name`, so both are set before `pending` is.
struct PendingOutput {
  int directory = -1;  // held open: both names are taken in it
  char new_name[sizeof NEW_NAME_PREFIX + NEW_NAME_RANDOM] = {};
  std::string name;   // the output's own name in `directory`
  int existing = -1;  // the output being replaced, open and locked; -1 for a new output
  int data = -1;      // the new file
};
PendingOutput pending_output;
volatile sig_atomic_t output_pending = 0;

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the ending signals while `pending_output` changes, so that a
// handler never sees half of it; gives the mask to restore.
sigset_t block_ending_signals() {
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&ending, signal_number);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  return previous;
}

void restore_signals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

// Removes the new file, then ends the process by the same signal, so the
// parent sees what ended it (a shell shows 130 for Ctrl-C).
extern "C" void remove_new_file_and_end(int signal_number) {
  if (output_pending) unlinkat(pending_output.directory, pending_output.new_name, 0);
  raise(signal_number);  // the handler was reset to the default when it was entered
}

// Lets the ending signals remove the new file first; a signal the process
// was started ignoring (nohup) stays ignored.
void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal_number : ENDING_SIGNALS) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction removing = {};
    removing.sa_handler = remove_new_file_and_end;
    sigemptyset(&removing.sa_mask);
    removing.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &removing, nullptr);
  }
}

// Fills `name` with a fresh ".dorvanel-XXXXXX".
void make_new_name(char (&name)[sizeof PendingOutput::new_name]) {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[NEW_NAME_RANDOM];
  if (getentropy(noise, sizeof noise) != 0) {
    unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                          static_cast<unsigned long>(std::time(nullptr)) ^
                          static_cast<unsigned long>(clock());
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(mixed >>= 5);
  }
  std::memcpy(name, NEW_NAME_PREFIX, sizeof NEW_NAME_PREFIX - 1);
  for (std::size_t i = 0; i < NEW_NAME_RANDOM; ++i) {
    name[sizeof NEW_NAME_PREFIX - 1 + i] = LETTERS[noise[i] % (sizeof LETTERS - 1)];
  }
  name[sizeof NEW_NAME_PREFIX - 1 + NEW_NAME_RANDOM] = '\0';
}

// Creates the new file in `directory` under a name no one else uses, and
// records it as pending. Returns its descriptor, or -1 with errno set.
// The ending signals are blocked while it exists unrecorded.
int create_new_file(int directory, mode_t mode) {
  catch_ending_signals();
  sigset_t previous = block_ending_signals();
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    make_new_name(pending_output.new_name);
    fd = openat(directory, pending_output.new_name,
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  int error = errno;
  if (fd >= 0) {
    pending_output.directory = directory;
    pending_output.data = fd;
    output_pending = 1;
  }
  restore_signals(previous);
  errno = error;
  return fd;
}

// Forgets the pending new file; removes it unless it took the output's name.
void end_pending_output(bool remove_new_file) {
  sigset_t previous = block_ending_signals();
  if (output_pending && remove_new_file) unlinkat(pending_output.directory, pending_output.new_name, 0);
  output_pending = 0;
  restore_signals(previous);
  if (pending_output.existing >= 0) close(pending_output.existing);
  close(pending_output.directory);
  pending_output = PendingOutput{};
}

// Splits `path` into the directory to open and the last name; false when
// it has no last name ("dir/").
bool split_last_name(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty();
}

int open_directory(const std::string& directory) {
  return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

constexpr int IN_PLACE = -2;

// Starts replacing the existing regular output open on `existing`: makes
// the new file beside it (through a symbolic link, beside its target)
// with its owner, group and permission bits. Returns the new file, -1 to
// refuse the output, or IN_PLACE where a new file could not stand in for it.
int start_replacement(const char* name, int existing, const struct stat& status) {
  if (status.st_nlink > 1 || has_access_list(existing)) return IN_PLACE;
  char resolved[PATH_MAX];
  if (realpath(name, resolved) == nullptr) return IN_PLACE;
  std::string directory_name, own_name;
  if (!split_last_name(resolved, directory_name, own_name)) return IN_PLACE;
  int directory = open_directory(directory_name);
  if (directory < 0) return IN_PLACE;
  struct stat entry, directory_status;
  // The name must still lead to the open file, and lie on the directory's
  // own file system: a file mounted over another cannot be renamed over.
  if (fstatat(directory, own_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      entry.st_dev != status.st_dev || entry.st_ino != status.st_ino ||
      fstat(directory, &directory_status) != 0 || directory_status.st_dev != status.st_dev) {
    close(directory);
    return IN_PLACE;
  }
  int data = create_new_file(directory, S_IRUSR | S_IWUSR);
  if (data < 0) {
    int error = errno;
    close(directory);
    return error == EACCES || error == EPERM || error == EROFS ? IN_PLACE : -1;
  }
  pending_output.name = own_name;
  pending_output.existing = existing;
  struct stat made;
  bool same_owner = fstat(data, &made) == 0 && made.st_uid == status.st_uid &&
                    made.st_gid == status.st_gid;
  // The owner first: a change of owner clears the set-id bits.
  if ((!same_owner && fchown(data, status.st_uid, status.st_gid) != 0) ||
      fchmod(data, status.st_mode & 07777) != 0) {
    pending_output.existing = -1;  // it stays open: it is written in place
    close(data);
    end_pending_output(true);
    return IN_PLACE;
  }
  return data;
}

// Starts a new output `name` that does not exist yet: the new file goes
// beside where it will be. Returns the new file, or -1.
int start_new_output(const char* name, const struct stat& input_status) {
  std::string directory_name, own_name;
  if (!split_last_name(name, directory_name, own_name)) return -1;
  int directory = open_directory(directory_name);
  if (directory < 0) return -1;
  struct stat entry;
  // A dangling symbolic link under the name is refused, as it was by creating the file.
  if (fstatat(directory, own_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    close(directory);
    return -1;
  }
  // The mode goes to the creating open itself: no wider one exists even for a moment.
  int data = create_new_file(directory, new_output_mode(input_status));
  if (data < 0) {
    close(directory);
    return -1;
  }
  pending_output.name = own_name;
  return data;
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

std::size_t name_length(std::string_view name) { return name.size(); }

FileHandle open_input_file(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return NO_FILE;
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return refuse(fd);
  if (S_ISREG(status.st_mode) && !lock_whole_file(fd, LockKind::SHARED)) return refuse(fd);
  // The report must not land in the file being read.
  if (S_ISREG(status.st_mode) && is_standard_output_file(fd, status, Unknown::ALLOWED)) {
    return refuse(fd);
  }
  return fd;
}

FileHandle open_output_file(const char* name, FileHandle input) {
  int input_fd = static_cast<int>(input);
  struct stat input_status;
  if (fstat(input_fd, &input_status) != 0) return NO_FILE;
  // No O_TRUNC: nothing may be emptied before it is known not to be the input.
  int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) return NO_FILE;
    int data = start_new_output(name, input_status);
    if (data < 0) return NO_FILE;
    struct stat data_status;
    if (fstat(data, &data_status) != 0 || is_refused_output(data, data_status, input_fd, input_status)) {
      close(data);
      end_pending_output(true);
      return NO_FILE;
    }
    return data;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || is_refused_output(fd, status, input_fd, input_status)) {
    return refuse(fd);
  }
  // Devices, FIFOs and terminals hold no data to keep: written as they are.
  if (!S_ISREG(status.st_mode)) return fd;
  // An existing file without any write permission is read-only, even for root.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(fd);
  if (!lock_whole_file(fd, LockKind::EXCLUSIVE)) return refuse(fd);
  int data = start_replacement(name, fd, status);
  if (data >= 0) return data;
  if (data != IN_PLACE || ftruncate(fd, 0) != 0) return refuse(fd);
  return fd;
}

bool finish_output_file(FileHandle output) {
  int fd = static_cast<int>(output);
  bool closed = close(fd) == 0;
  if (!output_pending || fd != pending_output.data) return closed;
  const char* from = pending_output.new_name;
  const char* to = pending_output.name.c_str();
  sigset_t previous = block_ending_signals();
  bool named = closed && (pending_output.existing >= 0
                              ? renameat(pending_output.directory, from, pending_output.directory, to) == 0
                              : move_to_free_name(pending_output.directory, from, to));
  restore_signals(previous);
  end_pending_output(!named);
  return named;
}

void discard_unfinished_output() {
  if (output_pending) end_pending_output(true);
}

std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(static_cast<int>(file), buffer, size);
    if (count >= 0) return count;
    if (errno != EINTR) return -1;
  }
}

bool write_file(FileHandle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = write(static_cast<int>(file), data, size);
    if (count < 0 && errno == EINTR) continue;
    // A write that takes nothing would take nothing again: a failure, not a retry.
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool close_file(FileHandle file) { return close(static_cast<int>(file)) == 0; }
