// The new file an output is written into until it takes the output's
// name: the one file no ending of the run may leave behind. The record is
// its own and only one: the ending handlers (platform/ending.h) remove the
// file the armed record names, and nothing else keeps its name.
//
//   EMPTY ──arm_new_file──► ARMED ──new_file_named────► NAMED  (it took a name: kept)
//                             ├────new_file_left─────► LEFT   (its name now leads to
//                             │                                another's file: kept)
//                             └────remove_new_file───► EMPTY  (removed; so does any ending)
//
// A record is armed only with the endings held (EndingsHeld), in the same
// hold in which its file is made, so that no new file exists unarmed; it
// changes state under a hold too. A call in the wrong state is a bug,
// caught in the debug build. At most one record is armed at a time.
#ifndef DORVANEL_NEW_FILE_H_
#define DORVANEL_NEW_FILE_H_

#include <csignal>
#include <string>

#include "platform/file_system.h"

enum class NewFileState { EMPTY, ARMED, NAMED, LEFT };

struct NewFile {
  volatile std::sig_atomic_t state = static_cast<std::sig_atomic_t>(NewFileState::EMPTY);
  FileHandle directory = NO_FILE;  // POSIX: the open directory it is in; Windows: NO_FILE
  std::string name;                // POSIX: its name in `directory`; Windows: its whole path
};

// The record's state.
[[nodiscard]] NewFileState state_of(const NewFile& file);

// The file just made as `name` (in `directory` on POSIX) is the run's to
// remove from now on. Endings held. EMPTY -> ARMED.
void arm_new_file(NewFile& file, FileHandle directory, std::string name);

// The file took the output's name. Endings held. ARMED -> NAMED.
void new_file_named(NewFile& file);

// The name now leads to a file that is not the run's (another program's,
// that could not be put back): never removed. Endings held. ARMED -> LEFT.
void new_file_left(NewFile& file);

// Removes the file now, if the record is armed, with the endings held.
// ARMED or EMPTY -> EMPTY.
void remove_new_file(NewFile& file);

// Whether a record is armed now: the endings' handlers are needed.
[[nodiscard]] bool new_file_is_armed();

// For the ending handlers alone: removes the armed record's file, if any,
// with nothing but what a signal handler may call.
void remove_armed_new_file_at_ending();

#endif  // DORVANEL_NEW_FILE_H_
