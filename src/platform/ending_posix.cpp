// POSIX endings: handlers for the ending signals that remove the armed
// new file and then end the process by the same signal, so that the
// parent sees what ended it (a shell shows 130 for Ctrl-C).
#include "platform/ending.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Calls `act` on every signal whose default action ends the process and
// that a process can catch. Left out: SIGKILL and SIGSTOP (never caught),
// the stopping and ignored ones, SIGPIPE (ignored from the start: a write
// to a pipe with no reader fails like any other), SIGIO where it is not
// SIGPOLL (BSD ignores it), and the real-time signals below SIGRTMIN,
// which the C library keeps for itself.
template <typename Act>
void for_each_ending_signal(Act act) {
  static constexpr int FIXED[] = {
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
  for (int signal_number : FIXED) act(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) act(signal_number);
#endif
}

// The record a signal handler reads. It changes only with the ending
// signals blocked, so a handler sees it whole.
struct Ending {
  int directory = -1;
  char new_name[64] = {};
  volatile sig_atomic_t armed = 0;
  int held = 0;           // live EndingsHeld
  sigset_t before_held;   // the mask to restore when the last one ends
  bool caught = false;    // the handlers are installed
};
Ending ending;

extern "C" void remove_new_file_and_end(int signal_number) {
  if (ending.armed) unlinkat(ending.directory, ending.new_name, 0);
  raise(signal_number);  // the handler was reset to the default when it was entered
}

// A signal the process was started ignoring (nohup) stays ignored.
void catch_ending_signals() {
  if (ending.caught) return;
  ending.caught = true;
  for_each_ending_signal([](int signal_number) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction removing = {};
    removing.sa_handler = remove_new_file_and_end;
    sigemptyset(&removing.sa_mask);
    removing.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &removing, nullptr);
  });
}

}  // namespace

EndingsHeld::EndingsHeld() {
  if (ending.held++ > 0) return;
  sigset_t blocked;
  sigemptyset(&blocked);
  for_each_ending_signal([&blocked](int signal_number) { sigaddset(&blocked, signal_number); });
  sigprocmask(SIG_BLOCK, &blocked, &ending.before_held);
}

EndingsHeld::~EndingsHeld() {
  int error = errno;  // callers read errno of what they did while holding
  if (--ending.held == 0) sigprocmask(SIG_SETMASK, &ending.before_held, nullptr);
  errno = error;
}

void arm_new_file_removal(FileHandle directory, std::string_view name) {
  catch_ending_signals();
  if (name.size() >= sizeof ending.new_name) std::abort();  // the tool's own short names only
  ending.directory = static_cast<int>(directory);
  std::memcpy(ending.new_name, name.data(), name.size());
  ending.new_name[name.size()] = '\0';
  ending.armed = 1;
}

void disarm_new_file_removal() { ending.armed = 0; }

void remove_armed_new_file() {
  EndingsHeld held;
  if (ending.armed) unlinkat(ending.directory, ending.new_name, 0);
  disarm_new_file_removal();
}

void end_process(int status) {
  remove_armed_new_file();
  std::_Exit(status);
}
