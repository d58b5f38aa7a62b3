// Windows endings: a console control handler, which runs on a thread of
// its own, removes the armed new file. Ctrl-C and Ctrl-Break then end the
// process with the status Windows gives them (not every console host does
// so itself); a closed console, a logoff or a shutdown end it as ever.
#include <windows.h>

#include <cstdlib>

#include "platform/ending.h"

#include "new_file.h"

namespace {

// The lock the handler waits on while the run changes the new file's
// record, or makes or renames the new file.
struct Holds {
  SRWLOCK lock = SRWLOCK_INIT;
  DWORD holder = 0;  // the thread that holds the lock, while one does
  int held = 0;      // that thread's live EndingsHeld
  bool caught = false;  // the handler is installed
  volatile LONG interrupted = 0;      // a handler waits to end the run
  volatile DWORD handler_thread = 0;  // the thread it runs on
};
Holds holds;

BOOL WINAPI remove_new_file_first(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    holds.handler_thread = GetCurrentThreadId();
    InterlockedExchange(&holds.interrupted, 1);
  }
  {
    EndingsHeld held;
    remove_armed_new_file_at_ending();
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

void catch_endings() {
  if (!holds.caught) holds.caught = SetConsoleCtrlHandler(remove_new_file_first, TRUE) != 0;
}

EndingsHeld::EndingsHeld() {
  // Caught before any new file is made: the system's own handler would end
  // the process without removing it.
  catch_endings();
  if (holds.holder == GetCurrentThreadId()) {  // set and cleared only by the holder itself
    ++holds.held;
    return;
  }
  AcquireSRWLockExclusive(&holds.lock);
  holds.holder = GetCurrentThreadId();
  holds.held = 1;
}

EndingsHeld::~EndingsHeld() {
  if (--holds.held > 0) return;
  holds.holder = 0;
  ReleaseSRWLockExclusive(&holds.lock);
  // An interrupt that came while held ends the run now, whatever this
  // thread was about to do: the handler it waited for ends the process.
  // (Nothing here may change the last error, which the caller may be about to ask.)
  if (InterlockedCompareExchange(&holds.interrupted, 0, 0) != 0 &&
      GetCurrentThreadId() != holds.handler_thread) {
    Sleep(INFINITE);
  }
}

void end_process(int status) {
  {
    EndingsHeld held;
    // A handle still open on it was opened sharing deletion: the file goes when it closes.
    remove_armed_new_file_at_ending();
  }
  std::_Exit(status);
}
