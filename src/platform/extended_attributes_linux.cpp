// Extended attributes and inode flags on Linux.
#include "platform/extended_attributes_posix.h"

#include <errno.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstring>
#include <vector>

#include "platform/not_supported_posix.h"

namespace {

constexpr char CAPABILITIES[] = "security.capability";

// The names of the file's extended attributes, each ending in a zero.
// False when they cannot be had.
bool attribute_names(int fd, std::vector<char>& names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return is_attribute_absent(errno);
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

}  // namespace

// The new file ends with exactly the output's extended attributes: what
// it got by being made (an inherited default access list, a directory's
// default label) and the output lacks goes, the output's own come over.
bool give_extended_attributes(int existing, int made, NewFileAttributes& known) {
  std::vector<char> kept;
  if (!attribute_names(existing, kept)) return false;
  if (!known.names_known && !attribute_names(made, known.names)) return false;
  std::vector<char>& got = known.names;
  known.names_known = false;  // until it is as below
  std::vector<char> given;
  for (std::size_t at = 0; at < got.size(); at += std::strlen(&got[at]) + 1) {
    const char* name = &got[at];
    // One that is gone already is as good as taken away.
    if (!has_name(kept, name) && fremovexattr(made, name) != 0 && errno != ENODATA) return false;
  }
  for (std::size_t at = 0; at < kept.size(); at += std::strlen(&kept[at]) + 1) {
    const char* name = &kept[at];
    bool capabilities = std::strcmp(name, CAPABILITIES) == 0;
    if (!capabilities && !copy_attribute(existing, made, name)) return false;  // capabilities: cleared by any write
    if (!capabilities || has_name(got, name)) given.insert(given.end(), name, name + std::strlen(name) + 1);
  }
  known.names = std::move(given);
  known.names_known = true;
  return true;
}

// The inode flags (chattr's): false when the file has some that the new
// file cannot be given. A file system without them has none to keep.
bool give_inode_flags(int existing, int made, NewFileAttributes& known) {
  int flags = 0;
  if (ioctl(existing, FS_IOC_GETFLAGS, &flags) != 0) return is_not_supported_here(errno);
  if (!known.flags_known) known.flags_known = ioctl(made, FS_IOC_GETFLAGS, &known.flags) == 0;
  if (known.flags_known && known.flags == flags) return true;
  known.flags_known = ioctl(made, FS_IOC_SETFLAGS, &flags) == 0;
  known.flags = flags;
  return known.flags_known;
}

// Two flags are only the file system's record, which no one gives:
// HASATTR (extended attributes are there; they were given already) and
// PREALLOC (space was reserved).
bool give_file_system_attributes(int existing, int made, NewFileAttributes& known) {
  constexpr unsigned RECORDS = FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC;
  struct fsxattr kept = {}, got = {};
  if (ioctl(existing, FS_IOC_FSGETXATTR, &kept) != 0) return is_not_supported_here(errno) || is_attribute_absent(errno);
  auto same = [&kept](const struct fsxattr& other) {
    return (other.fsx_xflags & ~RECORDS) == (kept.fsx_xflags & ~RECORDS) &&
           other.fsx_extsize == kept.fsx_extsize && other.fsx_projid == kept.fsx_projid &&
           other.fsx_cowextsize == kept.fsx_cowextsize;
  };
  auto remember = [&known](const struct fsxattr& now) {
    known.xflags = now.fsx_xflags;
    known.extent_size = now.fsx_extsize;
    known.project = now.fsx_projid;
    known.cow_extent_size = now.fsx_cowextsize;
    known.file_system_attributes_known = true;
  };
  if (known.file_system_attributes_known) {
    got.fsx_xflags = known.xflags;
    got.fsx_extsize = known.extent_size;
    got.fsx_projid = known.project;
    got.fsx_cowextsize = known.cow_extent_size;
  } else if (ioctl(made, FS_IOC_FSGETXATTR, &got) != 0) {
    return false;
  }
  known.file_system_attributes_known = false;  // until it is as below
  if (same(got)) {
    remember(got);
    return true;
  }
  struct fsxattr given = kept;
  given.fsx_xflags &= ~RECORDS;
  if (ioctl(made, FS_IOC_FSSETXATTR, &given) != 0 || ioctl(made, FS_IOC_FSGETXATTR, &got) != 0 || !same(got)) {
    return false;
  }
  remember(got);
  return true;
}
