// The attributes a replaced output keeps. Each is read from the open
// output and set on the open new file, never through a name, so a name
// that changes meanwhile cannot redirect them.
#include "platform/output_attributes_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <cstring>
#include <string>
#include <vector>

namespace {

#ifdef __linux__
constexpr char ACCESS_LIST[] = "system.posix_acl_access";
constexpr char CAPABILITIES[] = "security.capability";

// "Nothing of this kind here": the file system keeps no such attribute.
bool is_absent(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// The names of the file's extended attributes, each ending in a zero.
// False when they cannot be had.
bool attribute_names(int fd, std::vector<char>& names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return is_absent(errno);
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile; ask again
  }
  return false;
}

bool has_name(const std::vector<char>& names, const char* name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    if (std::strcmp(&names[at], name) == 0) return true;
  }
  return false;
}

// Copies the attribute `name` from `from` to `to`.
bool copy_attribute(int from, int to, const char* name) {
  std::vector<char> value;
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) return fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
    if (errno != ERANGE) return false;
  }
  return false;
}

// The new file ends with exactly the output's extended attributes: what
// it got by being made (an inherited default access list, a directory's
// default label) and the output lacks goes, the output's own come over.
bool give_extended_attributes(int existing, int made) {
  std::vector<char> kept, got;
  if (!attribute_names(existing, kept) || !attribute_names(made, got)) return false;
  for (std::size_t at = 0; at < got.size(); at += std::strlen(&got[at]) + 1) {
    const char* name = &got[at];
    if (!has_name(kept, name) && fremovexattr(made, name) != 0) return false;
  }
  for (std::size_t at = 0; at < kept.size(); at += std::strlen(&kept[at]) + 1) {
    const char* name = &kept[at];
    if (std::strcmp(name, CAPABILITIES) == 0) continue;  // cleared by any write
    if (!copy_attribute(existing, made, name)) return false;
  }
  return true;
}

// The inode flags (chattr's): false when the file has some that the new
// file cannot be given. A file system without them has none to keep.
bool give_inode_flags(int existing, int made) {
  int flags = 0;
  if (ioctl(existing, FS_IOC_GETFLAGS, &flags) != 0) return errno == ENOTTY || is_absent(errno) || errno == EINVAL;
  int made_flags = 0;
  if (ioctl(made, FS_IOC_GETFLAGS, &made_flags) == 0 && made_flags == flags) return true;
  return ioctl(made, FS_IOC_SETFLAGS, &flags) == 0;
}

// The file system's own attributes of FS_IOC_FSGETXATTR (XFS: project id,
// extent size hints, flags such as filestream): false when the new file
// has others and cannot be given the output's. Two flags are only the
// file system's record, which no one gives: HASATTR (extended attributes
// are there; they were given already) and PREALLOC (space was reserved).
bool give_file_system_attributes(int existing, int made) {
  constexpr unsigned RECORDS = FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC;
  struct fsxattr kept = {}, got = {};
  if (ioctl(existing, FS_IOC_FSGETXATTR, &kept) != 0) return errno == ENOTTY || is_absent(errno) || errno == EINVAL;
  auto same = [&kept](const struct fsxattr& other) {
    return (other.fsx_xflags & ~RECORDS) == (kept.fsx_xflags & ~RECORDS) &&
           other.fsx_extsize == kept.fsx_extsize && other.fsx_projid == kept.fsx_projid &&
           other.fsx_cowextsize == kept.fsx_cowextsize;
  };
  if (ioctl(made, FS_IOC_FSGETXATTR, &got) != 0) return false;
  if (same(got)) return true;
  struct fsxattr given = kept;
  given.fsx_xflags &= ~RECORDS;
  return ioctl(made, FS_IOC_FSSETXATTR, &given) == 0 && ioctl(made, FS_IOC_FSGETXATTR, &got) == 0 && same(got);
}
#endif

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

}  // namespace

bool has_own_access_list(int fd) {
#ifdef __linux__
  return fgetxattr(fd, ACCESS_LIST, nullptr, 0) >= 0 || !is_absent(errno);
#else
  static_cast<void>(fd);
  return false;
#endif
}

bool is_append_only_directory(int fd) {
#ifdef __linux__
  // statx answers on any descriptor, also the O_PATH one of a directory
  // that cannot be read, where the flags ioctl cannot be asked (EBADF).
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
    return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
  }
  // A question not answered is never "append-only".
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & FS_APPEND_FL) != 0;
#else
  static_cast<void>(fd);
  return false;
#endif
}

bool give_output_attributes(int existing, const struct stat& status, int made) {
  struct stat made_status;
  if (fstat(made, &made_status) != 0) return false;
  // The owner first: a change of owner clears the set-id bits.
  if ((made_status.st_uid != status.st_uid || made_status.st_gid != status.st_gid) &&
      fchown(made, status.st_uid, status.st_gid) != 0) {
    return false;
  }
#ifdef __linux__
  if (!give_extended_attributes(existing, made)) return false;
#else
  static_cast<void>(existing);
#endif
  // The mode after the attributes: removing an inherited access list leaves its mask in the mode.
  if (fchmod(made, status.st_mode & 07777) != 0) return false;
#ifdef __linux__
  if (!give_inode_flags(existing, made) || !give_file_system_attributes(existing, made)) return false;
#endif
  return keeps_what_it_was_given(made, status);
}
