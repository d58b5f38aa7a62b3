// Where the system keeps no extended attributes or inode flags the tool
// can read, there are none to keep.
#include "platform/extended_attributes_posix.h"

bool give_extended_attributes(int, int, NewFileAttributes&) { return true; }

bool give_inode_flags(int, int, NewFileAttributes&) { return true; }

bool give_file_system_attributes(int, int, NewFileAttributes&) { return true; }
