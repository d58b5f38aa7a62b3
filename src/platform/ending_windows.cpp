// Windows endings: a console control handler, which runs on a thread of
// its own, removes the armed new file. Ctrl-C and Ctrl-Break then end the
// process with the status Windows gives them (not every console host does
// so itself); a closed console, a logoff or a shutdown end it as ever.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/ending.h"
#include "platform/ending_windows.h"
#include "platform/utf8_windows.h"

namespace {

// The record the handler reads, guarded by `lock`: the handler waits
// while the run changes it, or makes or renames the new file.
struct Ending {
  SRWLOCK lock = SRWLOCK_INIT;
  DWORD holder = 0;  // the thread that holds the lock, while one does
  int held = 0;      // that thread's live EndingsHeld
  std::wstring new_name;
  bool armed = false;
  bool caught = false;  // the handler is installed
  volatile LONG interrupted = 0;      // a handler waits to end the run
  volatile DWORD handler_thread = 0;  // the thread it runs on
};
Ending ending;

void remove_if_armed() {
  if (ending.armed) DeleteFileW(ending.new_name.c_str());
  ending.armed = false;
}

BOOL WINAPI remove_new_file_first(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    ending.handler_thread = GetCurrentThreadId();
    InterlockedExchange(&ending.interrupted, 1);
  }
  {
    EndingsHeld held;
    remove_if_armed();
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

void catch_console_endings() {
  if (!ending.caught) ending.caught = SetConsoleCtrlHandler(remove_new_file_first, TRUE) != 0;
}

EndingsHeld::EndingsHeld() {
  // Caught before any new file is made: the system's own handler would end
  // the process without removing it.
  catch_console_endings();
  if (ending.holder == GetCurrentThreadId()) {  // set and cleared only by the holder itself
    ++ending.held;
    return;
  }
  AcquireSRWLockExclusive(&ending.lock);
  ending.holder = GetCurrentThreadId();
  ending.held = 1;
}

EndingsHeld::~EndingsHeld() {
  if (--ending.held > 0) return;
  ending.holder = 0;
  ReleaseSRWLockExclusive(&ending.lock);
  // An interrupt that came while held ends the run now, whatever this
  // thread was about to do: the handler it waited for ends the process.
  // (Nothing here may change the last error, which the caller may be about to ask.)
  if (InterlockedCompareExchange(&ending.interrupted, 0, 0) != 0 &&
      GetCurrentThreadId() != ending.handler_thread) {
    Sleep(INFINITE);
  }
}

void arm_new_file_removal(FileHandle, std::string_view name) {
  ending.new_name = wide_from_utf8(name);
  ending.armed = true;
}

void disarm_new_file_removal() { ending.armed = false; }

void remove_armed_new_file() {
  EndingsHeld held;
  // A handle still open on it was opened sharing deletion: the file goes when it closes.
  remove_if_armed();
}

void end_process(int status) {
  remove_armed_new_file();
  std::_Exit(status);
}
