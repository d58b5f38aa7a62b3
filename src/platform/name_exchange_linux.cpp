// renameat2's flags, on Linux (and file systems that take them).
#include "platform/name_exchange_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "platform/not_supported_posix.h"

namespace {

RenameResult rename_with(int directory, const char* from, const char* to, unsigned flags) {
  if (renameat2(directory, from, directory, to, flags) == 0) return RenameResult::DONE;
  return is_not_supported_here(errno) ? RenameResult::NOT_HERE : RenameResult::FAILED;
}

}  // namespace

RenameResult rename_to_free_name(int directory, const char* from, const char* to) {
  // The check and the rename are one step: a `to` that exists makes the call fail and stays as it
  // was.
  return rename_with(directory, from, to, RENAME_NOREPLACE);
}

RenameResult exchange_names(int directory, const char* from, const char* to) {
  // Both names must exist, and neither is missing at any moment of the swap.
  return rename_with(directory, from, to, RENAME_EXCHANGE);
}
