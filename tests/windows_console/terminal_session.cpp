/*
 * Runs a program on a pseudo-terminal, types into it and rebuilds the screen its output would
 * draw. The waiting methods take in output through receive(), which appends the raw bytes to
 * received_; screen_text replays such bytes from the beginning onto an empty Screen. While
 * waiting, the methods keep reading, so the program does not block on a full terminal. running_
 * records whether the child still has to be killed and reaped, and wait_for_exit or the destructor
 * settles that.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A screen of rows of cells; a cell holds one character's UTF-8 bytes,
// or nothing where no character was written.
struct Screen {
  // The cursor may stand beyond the stored rows and cells; storage grows only when current() or
  // put() needs it.
  std::vector<std::vector<std::string>> rows = {{}};
  std::size_t row = 0;
  std::size_t column = 0;

  std::vector<std::string>& current() {
    if (rows.size() <= row) rows.resize(row + 1);
    return rows[row];
  }
  void put(const std::string& character) {
    std::vector<std::string>& line = current();
    // Skipped cells stay empty: writing at column 5 of a line with 2 cells leaves cells 2 to 4
    // empty, and screen_text shows them as spaces.
    if (line.size() <= column) line.resize(column + 1);
    line[column++] = character;
  }
  // Mode 0 erases from the cursor to the end, 1 from the start through the cursor, 2 the whole
  // line. The cursor does not move.
  void erase_line(int mode) {
    std::vector<std::string>& line = current();
    if (mode == 0 && column < line.size()) line.resize(column);
    if (mode == 1) std::fill(line.begin(), line.begin() + std::min(column + 1, line.size()), "");
    if (mode == 2) line.clear();
  }
  void erase_display(int mode) {
    if (mode == 0) {
      erase_line(0);
      rows.resize(std::min(rows.size(), row + 1));
    }
    // The cursor keeps its place, so a later write lower down makes the rows grow again.
    if (mode == 2 || mode == 3) rows.assign(1, {});
  }
};

// The numbers of a control sequence's parameter text ("12;3"); a missing
// number is 0.
std::vector<int> parameters(const std::string& text) {
  // Starting with one 0 means the result is never empty: "" gives {0}, "12;3" gives {12, 3} and
  // ";5" gives {0, 5}.
  std::vector<int> numbers = {0};
  for (char c : text) {
    if (c == ';') numbers.push_back(0);
    else if (c >= '0' && c <= '9') numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

void apply_control_sequence(Screen& screen, const std::string& text, char final) {
  if (!text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '=')) return;  // modes
  std::vector<int> numbers = parameters(text);
  // A missing or zero count means 1 for movements and positions. K and J use numbers[0] directly,
  // because 0 is a mode of its own there.
  std::size_t count = std::max(numbers[0], 1);
  switch (final) {
    // The coordinates are unsigned, so the step is capped at the present row; going above the top
    // would wrap to a huge number.
    case 'A': screen.row -= std::min(count, screen.row); break;
    case 'B': screen.row += count; break;
    case 'C': screen.column += count; break;
    case 'D': screen.column -= std::min(count, screen.column); break;
    case 'G': screen.column = count - 1; break;
    case 'H':
    case 'f':
      // Positions on the wire count from 1: "5;10" goes to row 4, column 9, and no parameters go
      // to 0, 0.
      screen.row = count - 1;
      screen.column = numbers.size() > 1 ? std::max(numbers[1], 1) - 1 : 0;
      break;
    case 'K': screen.erase_line(numbers[0]); break;
    case 'J': screen.erase_display(numbers[0]); break;
    default: break;  // colours and the like change no text
  }
}

// A stray continuation byte (0x80 to 0xBF) counts as one character, so the caller's loop still
// moves forward.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string screen_text(const std::string& received) {
  Screen screen;
  std::size_t i = 0;
  while (i < received.size()) {
    unsigned char c = static_cast<unsigned char>(received[i]);
    if (c == 0x1B && i + 1 < received.size() && received[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < received.size() && (received[end] < 0x40 || received[end] > 0x7E)) ++end;
      if (end == received.size()) break;  // cut short: the rest is still to come
      apply_control_sequence(screen, received.substr(i + 2, end - i - 2), received[end]);
      i = end + 1;
    } else if (c == 0x1B && i + 1 < received.size() && received[i + 1] == ']') {
      // An operating system command (a window title): up to BEL or ESC backslash.
      std::size_t end = received.find_first_of("\a\x1b", i + 2);
      if (end == std::string::npos) break;
      // BEL is one byte, while ESC backslash is two.
      i = end + (received[end] == '\a' ? 1 : 2);
    } else if (c == 0x1B) {
      i += 2;  // a two-character sequence
    } else if (c == '\r') {
      screen.column = 0;
      ++i;
    } else if (c == '\n') {
      // A line feed keeps the column, so "ab\ncd" puts "cd" at column 2 of the next row; only a
      // carriage return goes back to column 0.
      ++screen.row;
      ++i;
    } else if (c == '\b') {
      screen.column -= std::min<std::size_t>(1, screen.column);
      ++i;
    } else if (c == '\t') {
      // Tab stops are 8 apart: column 3 goes to 8, and column 8 to 16.
      screen.column = (screen.column / 8 + 1) * 8;
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      ++i;
    } else {
      // The last character may have arrived only in part, so the length is limited to the bytes
      // there are.
      std::size_t length = std::min(utf8_length(c), received.size() - i);
      screen.put(received.substr(i, length));
      i += length;
    }
  }
  std::vector<std::string> lines;
  for (const std::vector<std::string>& row : screen.rows) {
    std::string line;
    for (const std::string& cell : row) line += cell.empty() ? " " : cell;
    // For a line of spaces only, the search gives npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool pseudo_terminals_available() {
  int probe = posix_openpt(O_RDWR | O_NOCTTY);
  if (probe < 0) return false;
  close(probe);
  return true;
}

TerminalSession::TerminalSession(const std::string& directory,
                                 const std::vector<std::string>& command,
                                 const std::vector<std::string>& environment) {
  std::vector<std::string> argv_strings = command;
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // putenv keeps the pointer it is given instead of copying, so the entries need writable storage
  // that lasts until execv.
  std::vector<std::string> entries = environment;

  struct winsize size = {};
  size.ws_row = 40;
  size.ws_col = 120;
  // The child gets the terminal as its three standard streams and as its controlling terminal;
  // this side keeps the master. The fixed size makes programs that lay out by width behave the
  // same in each run.
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    for (std::string& entry : entries) putenv(entry.data());
    execv(argv[0], argv.data());
    _exit(127);
  }
  running_ = true;
}

TerminalSession::~TerminalSession() {
  if (running_) end_program();
  close(master_);
}

void TerminalSession::type(const std::string& keys) {
  const char* data = keys.data();
  std::size_t left = keys.size();
  while (left > 0) {
    ssize_t count = write(master_, data, left);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw std::runtime_error("cannot type into the terminal");
    data += count;
    left -= static_cast<std::size_t>(count);
  }
}

// False means the terminal has closed or failed. True only means that waiting may go on: a timeout
// or an interrupted read gives it too, with nothing added.
bool TerminalSession::receive(std::chrono::milliseconds wait) {
  struct pollfd ready = {master_, POLLIN, 0};
  int polled = poll(&ready, 1, static_cast<int>(wait.count()));
  if (polled <= 0) return true;
  char chunk[4096];
  ssize_t count = read(master_, chunk, sizeof chunk);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;  // EIO: every writer has closed the terminal
  received_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

bool TerminalSession::wait_for_screen_ending(const std::string& text,
                                             std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (screen().ends_with(text)) return true;
    if (Clock::now() >= deadline || !receive(std::chrono::milliseconds(100))) {
      // The last receive() may have brought the awaited text, so the screen is checked once more.
      return screen().ends_with(text);
    }
  }
}

bool TerminalSession::wait_for_key_by_key_input(std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    struct termios modes = {};
    // With ICANON off the terminal hands over keys without waiting for a whole line; keys typed
    // earlier could still be held for line editing.
    if (tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0) return true;
    if (Clock::now() >= deadline || !receive(std::chrono::milliseconds(20))) return false;
  }
}

int TerminalSession::wait_for_exit(std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  while (waitpid(child_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      end_program();
      // -2 marks a timeout, apart from the -1 of a program ended by a signal.
      return -2;
    }
    if (!receive(std::chrono::milliseconds(100))) {
      // Once the terminal is closed receive() returns at once, and without this pause the loop
      // would spin until the child exits.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The child is reaped, so its process id may be reused; the destructor must not signal it any
  // more.
  running_ = false;
  // The console host may still be writing the last of the screen: read
  // until nobody writes or a second passes without output.
  for (;;) {
    std::size_t before = received_.size();
    if (!receive(std::chrono::milliseconds(1000)) || received_.size() == before) break;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGKILL goes to the whole group, so helpers the program started in it end too. The blocking
// waitpid then reaps the child, and running_ keeps the destructor from doing this twice.
void TerminalSession::end_program() {
  // forkpty made the program the leader of its own process group.
  kill(-child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  running_ = false;
}
