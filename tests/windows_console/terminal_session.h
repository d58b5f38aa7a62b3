// A program run on a pseudo-terminal owned by the test: keys typed into
// it, and the screen a terminal would show from what it writes.
#ifndef DORVANEL_TESTS_WINDOWS_CONSOLE_TERMINAL_SESSION_H_
#define DORVANEL_TESTS_WINDOWS_CONSOLE_TERMINAL_SESSION_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The text a terminal shows after receiving `received`: characters at the
// cursor, CR, LF, backspace, tab, and the cursor-movement and erase
// sequences; every other escape sequence is dropped. Each line ends in
// LF, without trailing blanks; empty lines after the last text are left out.
std::string screen_text(const std::string& received);

// True when pseudo-terminals can be opened here.
bool pseudo_terminals_available();

class TerminalSession {
 public:
  // Starts `command` (a program's path, then its arguments) in `directory`
  // on a new pseudo-terminal of 120 columns and 40 rows, with the NAME=VALUE
  // entries of `environment` added to the test's own.
  TerminalSession(const std::string& directory, const std::vector<std::string>& command,
                  const std::vector<std::string>& environment);
  // Ends the program if it is still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Sends `keys` as typed on the keyboard (Enter is "\r").
  void type(const std::string& keys);

  // Waits until the program takes the keys one by one (the terminal leaves
  // its line mode); false when `timeout` passes first. Keys typed before
  // that are handled by the terminal's own line editing.
  bool wait_for_key_by_key_input(std::chrono::seconds timeout);

  // Waits until the screen ends with `text`; false when `timeout` passes first.
  bool wait_for_screen_ending(const std::string& text, std::chrono::seconds timeout);

  // Waits for the program to end and for the last of its output. Returns its
  // exit status, -1 when a signal ended it, or -2 when `timeout` passed
  // first (the program is then ended).
  int wait_for_exit(std::chrono::seconds timeout);

  // What a terminal shows of everything received so far.
  std::string screen() const { return screen_text(received_); }

 private:
  // Reads what has arrived within `wait`; false once the terminal has no
  // writer left.
  bool receive(std::chrono::milliseconds wait);
  void end_program();

  pid_t child_ = -1;
  int master_ = -1;
  bool running_ = false;
  std::string received_;
};

#endif  // DORVANEL_TESTS_WINDOWS_CONSOLE_TERMINAL_SESSION_H_
