// What an open file's status says of which file it is, and the rule by
// which two open files are taken to be one: the same file must never be
// both read and written, whatever names and mounts lead to it.
#ifndef DORVANEL_FILE_IDENTITY_H_
#define DORVANEL_FILE_IDENTITY_H_

#include <cstdint>

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  // The file is seen through a file system that shows the files of others
  // (a FUSE view, an overlay), so its device number, and perhaps the top
  // bits of its inode number, are the view's and not the file's own.
  bool through_view = false;
};

// True when `a` and `b` may be the same file: the same device and inode;
// or, when either is seen through a view, the same inode (the view's top
// bits aside), size and modification time to the nanosecond. Two different
// files in a view that agree in all three are taken for one: refusing
// them loses nothing. Two files on two ordinary file systems are never one.
[[nodiscard]] bool may_be_same_file(const FileIdentity& a, const FileIdentity& b);

#endif  // DORVANEL_FILE_IDENTITY_H_
