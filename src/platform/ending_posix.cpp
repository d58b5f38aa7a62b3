// POSIX endings: handlers for the ending signals that remove the armed
// new file and then end the process by the same signal, so that the
// parent sees what ended it (a shell shows 130 for Ctrl-C).
#include "platform/ending.h"

#include "new_file.h"

#include <errno.h>
#include <signal.h>

#include <cstdlib>

namespace {

// Calls `act` on every signal whose default action ends the process and
// that a process can catch. Left out: SIGKILL and SIGSTOP (never caught),
// the stopping and ignored ones, SIGPIPE (ignored from the start: a write
// to a pipe with no reader fails like any other), SIGIO where it is not
// SIGPOLL (BSD ignores it), and the real-time signals below SIGRTMIN,
// which the C library keeps for itself.
constexpr int FIXED_ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The real-time signals the C library leaves to programs, where there are any.
#ifdef SIGRTMIN
int first_real_time_signal() { return SIGRTMIN; }
int last_real_time_signal() { return SIGRTMAX; }
#else
int first_real_time_signal() { return 1; }
int last_real_time_signal() { return 0; }
#endif

template <typename Act>
void for_each_ending_signal(Act act) {
  for (int signal_number : FIXED_ENDING_SIGNALS) act(signal_number);
  for (int signal_number = first_real_time_signal(); signal_number <= last_real_time_signal();
       ++signal_number) {
    act(signal_number);
  }
}

// What the holds keep. It changes only in the thread that holds.
struct Holds {
  int held = 0;           // live EndingsHeld
  sigset_t before_held;   // the mask to restore when the last one ends
  bool caught = false;    // the handlers are installed
};
Holds holds;

extern "C" void remove_new_file_and_end(int signal_number) {
  remove_armed_new_file_at_ending();
  raise(signal_number);  // the handler was reset to the default when it was entered
}

// A signal the process was started ignoring (nohup) stays ignored. One
// call a signal sets the handler and tells the action before it; the few
// that were ignored get that back. Called with the signals blocked, so an
// ignored one that comes meanwhile stays pending and is dropped when it is
// ignored again.
void catch_ending_signals() {
  struct sigaction removing = {};
  removing.sa_handler = remove_new_file_and_end;
  sigemptyset(&removing.sa_mask);
  removing.sa_flags = SA_RESETHAND | SA_NODEFER;
  for_each_ending_signal([&removing](int signal_number) {
    struct sigaction before;
    if (sigaction(signal_number, &removing, &before) == 0 && before.sa_handler == SIG_IGN) {
      sigaction(signal_number, &before, nullptr);
    }
  });
}

}  // namespace

// The handlers are needed only while a new file is armed outside a hold:
// they are installed when the last hold ends with one armed, before the
// signals are let through. A run whose new file takes its name within the
// hold in which it was armed never installs them; an ending signal then
// ends the process by its default action, with nothing to remove.
void catch_endings() {
  if (holds.caught) return;
  EndingsHeld held;
  holds.caught = true;
  catch_ending_signals();
}

EndingsHeld::EndingsHeld() {
  if (holds.held++ > 0) return;
  sigset_t blocked;
  sigemptyset(&blocked);
  for_each_ending_signal([&blocked](int signal_number) { sigaddset(&blocked, signal_number); });
  sigprocmask(SIG_BLOCK, &blocked, &holds.before_held);
}

EndingsHeld::~EndingsHeld() {
  int error = errno;  // callers read errno of what they did while holding
  if (holds.held == 1 && !holds.caught && new_file_is_armed()) {
    holds.caught = true;
    catch_ending_signals();
  }
  if (--holds.held == 0) sigprocmask(SIG_SETMASK, &holds.before_held, nullptr);
  errno = error;
}

void end_process(int status) {
  {
    EndingsHeld held;
    remove_armed_new_file_at_ending();
  }
  std::_Exit(status);
}
