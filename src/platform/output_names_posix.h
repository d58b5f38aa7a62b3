// The names of an output's new file, POSIX: a fresh one to make it under,
// and the two ways it takes the output's name at the end.
#ifndef DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_

#include <sys/stat.h>

#include <string>

// True when the two statuses are of one file (device and inode).
[[nodiscard]] bool is_same_file(const struct stat& a, const struct stat& b);

// Makes a file in `directory`, open for reading and writing, under a fresh
// ".dorvanel-XXXXXX" that no one else uses, given in `name`. The
// descriptor, or -1 with errno set. Call with the endings held.
[[nodiscard]] int make_fresh_file(int directory, mode_t mode, std::string& name);

// Gives the file `from` the name `to` in `directory` where no file has it.
[[nodiscard]] bool move_to_free_name(int directory, const char* from, const char* to);

// Gives the file `from` the name `to`, but only while that name holds the
// file opened as `existing`: another program's file put there meanwhile
// is left as it is, and `from` keeps naming the new file; unless
// `swapped_out` is set: that file could not be put back, and `from` names
// it now.
[[nodiscard]] bool replace_opened_file(int directory, const char* from, const char* to, int existing,
                                       bool& swapped_out);

#endif  // DORVANEL_PLATFORM_OUTPUT_NAMES_POSIX_H_
