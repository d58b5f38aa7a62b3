// How a run ends. A failure ends the process with end_process; an ending
// signal (POSIX: any that can be caught and whose default action ends the
// process; on Windows Ctrl-C, Ctrl-Break, a closed console) ends it from a
// handler. Both remove the armed new file first (new_file.h).
#ifndef DORVANEL_PLATFORM_ENDING_H_
#define DORVANEL_PLATFORM_ENDING_H_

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

// From now on every ending removes the armed new file (new_file.h)
// before it ends the process: the handlers are installed, once. The last
// EndingsHeld to end installs them too when it leaves a file armed, so a
// run that makes no new file, or names it within one hold, needs none.
void catch_endings();

#endif  // DORVANEL_PLATFORM_ENDING_H_
