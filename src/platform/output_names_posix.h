// The names of an output's new file, POSIX: a fresh one to make it under,
// and the two ways it takes the output's name at the end.
#ifndef DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "file_identity.h"

// Makes a file in `directory`, open for reading and writing, under a fresh
// name (fresh_name.h) that no one else uses, given in `name`. The
// descriptor, or -1 with errno set. Call with the endings held.
[[nodiscard]] int make_fresh_file(int directory, mode_t mode, std::string& name);

// Gives the unnamed file open on `fd` (unnamed_file_posix.h) a fresh name
// in `directory`, given in `name`. Call with the endings held.
[[nodiscard]] bool name_under_fresh_name(int fd, int directory, std::string& name);

// Gives the file `from` the name `to` in `directory` where no file has it.
[[nodiscard]] bool move_to_free_name(int directory, const char* from, const char* to);

enum class Replacement {
  DONE,              // `to` names the new file; `from` is gone
  FAILED,            // nothing changed: `from` still names the new file
  OTHERS_FILE_LEFT,  // `to` held another program's file, which could not be put back:
                     // `from` names that file now, and nothing may remove it
};

// Gives the file `from` the name `to`, but only while that name holds the
// file opened as `existing` (its identity, which stays what it is while
// it is open): another program's file put there meanwhile is left as it is.
[[nodiscard]] Replacement replace_opened_file(int directory, const char* from, const char* to,
                                              const FileIdentity& existing);

#endif  // DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_
