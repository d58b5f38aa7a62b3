#include "file_identity.h"

bool may_be_same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.inode != b.inode) return false;
  if (a.device == b.device) return true;
  return a.size == b.size && a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}
