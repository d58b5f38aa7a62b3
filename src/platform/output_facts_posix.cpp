// The facts of an output and its directory where the system keeps no
// access lists or inode flags the tool can read, and cannot name the
// input's directory: none of them is there.
#include "platform/output_facts_posix.h"

#include <fcntl.h>

bool has_own_access_list(int) { return false; }

bool status_of_directory(int fd, struct stat& status, bool& append_only) {
  append_only = false;
  return fstat(fd, &status) == 0;
}

bool status_of_name(int directory, const std::string& name, struct stat& entry, bool& mount_root) {
  mount_root = false;
  return fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_input_in_a_view(int, const std::string&, const std::string&) { return false; }
