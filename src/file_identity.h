// What an open file's status says of which file it is, and the rule by
// which two open files are taken to be one: the same file must never be
// both read and emptied, whatever names and mounts lead to it.
#ifndef DORVANEL_FILE_IDENTITY_H_
#define DORVANEL_FILE_IDENTITY_H_

#include <cstdint>

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
};

// True when `a` and `b` may be the same file: the same device and inode,
// or the same inode, size and modification time to the nanosecond on two
// devices (one file seen through another mount, such as a FUSE view or an
// overlay, has another device number). Two different files that agree in
// all three are taken for one: refusing them loses nothing.
[[nodiscard]] bool may_be_same_file(const FileIdentity& a, const FileIdentity& b);

#endif  // DORVANEL_FILE_IDENTITY_H_
