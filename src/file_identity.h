// What an open file's status says of which file it is, and the rule by
// which two open files are taken to be one: the same file must never be
// both read and written, whatever names and mounts lead to it.
#ifndef DORVANEL_FILE_IDENTITY_H_
#define DORVANEL_FILE_IDENTITY_H_

#include <cstdint>

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The file is seen through a file system that shows the files of others
  // (a FUSE view, an overlay), so its device number, and perhaps the top
  // bits of its inode number, are the view's and not the file's own.
  bool through_view = false;
};

// True when `a` and `b` are one file as their own system numbers it: the
// same device (volume) and the same inode (file index). For a name that
// must still lead to a file the tool holds, where only this counts.
[[nodiscard]] bool is_same_file(const FileIdentity& a, const FileIdentity& b);

// True when `a` and `b` may be the same file: the same device and inode;
// or, when either is seen through a view, the same inode number but for
// the bits a view may set above it. A view's size and times are no help:
// it may show cached ones that the file no longer has. Two different files
// taken for one in this way are refused, which loses nothing; two files on
// two ordinary file systems are never taken for one.
[[nodiscard]] bool may_be_same_file(const FileIdentity& a, const FileIdentity& b);

#endif  // DORVANEL_FILE_IDENTITY_H_
