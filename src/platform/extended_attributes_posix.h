// The attributes of a file beyond its owner and mode that a replaced
// output keeps, POSIX: extended attributes and inode flags. Each is read
// from the open output and set on the open new file, never through a
// name, so a name that changes meanwhile cannot redirect them.
#ifndef DORVANEL_PLATFORM_EXTENDED_ATTRIBUTES_POSIX_H_
#define DORVANEL_PLATFORM_EXTENDED_ATTRIBUTES_POSIX_H_

#include <vector>

// What the tool knows of the new file's attributes: each as the last
// giving left it, filled in by the calls below. Where one is not known,
// it is asked of the file (and then known).
struct NewFileAttributes {
  bool names_known = false;
  std::vector<char> names;  // its extended attributes', each ending in a zero
  bool flags_known = false;
  int flags = 0;  // its inode flags
  bool file_system_attributes_known = false;
  unsigned xflags = 0, extent_size = 0, project = 0, cow_extent_size = 0;
};

// Gives the new file open on `made` every extended attribute of the
// output open on `existing` (the security label and access lists among
// them; not the file capabilities, which any write clears) and takes away
// those it got by being made and the output lacks. False when any of it
// cannot be done.
[[nodiscard]] bool give_extended_attributes(int existing, int made, NewFileAttributes& known);

// Gives the new file the output's inode flags (chattr's). False when the
// output has some the new file cannot be given.
[[nodiscard]] bool give_inode_flags(int existing, int made, NewFileAttributes& known);

// Gives the new file the file system's own attributes of the output (XFS:
// project id, extent size hints, flags such as filestream). False when the
// new file has others and cannot be given the output's.
[[nodiscard]] bool give_file_system_attributes(int existing, int made, NewFileAttributes& known);

#endif  // DORVANEL_PLATFORM_EXTENDED_ATTRIBUTES_POSIX_H_
