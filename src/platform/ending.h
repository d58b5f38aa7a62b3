// How a run ends, and the one file no ending may leave behind: the new
// file an output is being written into, until it takes the output's name.
// A failure ends the process with end_process; an ending signal (POSIX:
// any that can be caught and whose default action ends the process; on
// Windows Ctrl-C, Ctrl-Break, a closed console) ends it from a handler.
// Both remove the armed new file first.
#ifndef DORVANEL_PLATFORM_ENDING_H_
#define DORVANEL_PLATFORM_ENDING_H_

#include <string_view>

#include "platform/file_system.h"

// Ends the process at once with `status`; the armed new file goes first.
[[noreturn]] void end_process(int status);

// While one is alive, no interrupt can end the run: it is held back
// (POSIX: the signals are blocked; Windows: the console handler waits)
// and takes effect when the last one ends. Hold it over every change of
// the armed file, and over making or renaming the file itself, so that a
// handler never sees half a change and no new file exists unarmed.
struct EndingsHeld {
  EndingsHeld();
  ~EndingsHeld();
  EndingsHeld(const EndingsHeld&) = delete;
  EndingsHeld& operator=(const EndingsHeld&) = delete;
};

// Names the new file that any ending of the run removes: `name` in the
// open `directory` (POSIX), or the whole path `name` with NO_FILE
// (Windows). Endings held; the interrupts are caught from then on.
void arm_new_file_removal(FileHandle directory, std::string_view name);

// The new file is no longer the run's to remove: it took the output's
// name, or it is gone. Endings held.
void disarm_new_file_removal();

// Removes the armed new file now, and disarms.
void remove_armed_new_file();

#endif  // DORVANEL_PLATFORM_ENDING_H_
