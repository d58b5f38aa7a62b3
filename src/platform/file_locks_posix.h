// Whole-file advisory locks, POSIX (file_locks_linux.cpp; elsewhere file_locks_posix.cpp). There are no share modes, so "no one
// else may write while the tool holds the file" is obtained with locks
// that belong to the open file (honoured by every other run of this tool).
#ifndef DORVANEL_PLATFORM_FILE_LOCKS_POSIX_H_
#define DORVANEL_PLATFORM_FILE_LOCKS_POSIX_H_

enum class LockKind { SHARED, EXCLUSIVE };

// Locks the whole file open on `fd`. False only when another holder's lock
// conflicts; a file system without lock support is used without locks.
// The lock belongs to this open of the file, never to the process: closing
// another descriptor of the same file (a refused output candidate) keeps it.
[[nodiscard]] bool lock_whole_file(int fd, LockKind kind);

#endif  // DORVANEL_PLATFORM_FILE_LOCKS_POSIX_H_
