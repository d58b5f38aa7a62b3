// The Windows console: standard output is a text stream (each LF goes out
// as CR LF); a real console gets UTF-16 so that names outside ASCII show
// as typed, anything else gets the bytes.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/standard_input.h"
#include "platform/utf8_windows.h"

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

ConsoleSource standard_input_source() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(input)) return ConsoleSource::TERMINAL;
  if (GetFileType(input) == FILE_TYPE_DISK) return ConsoleSource::DISK_FILE;
  return ConsoleSource::PIPE;
}

std::ptrdiff_t read_standard_input(unsigned char* raw) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(handle)) {
    // At most 3 UTF-8 bytes per UTF-16 unit, so the block stays in bounds.
    wchar_t typed[CONSOLE_BLOCK_SIZE / 3];
    DWORD count = 0;
    if (!ReadConsoleW(handle, typed, CONSOLE_BLOCK_SIZE / 3, &count, nullptr)) return -1;
    std::string text = utf8_from_wide(std::wstring_view(typed, count));
    text.copy(reinterpret_cast<char*>(raw), text.size());
    return static_cast<std::ptrdiff_t>(text.size());
  }
  DWORD count = 0;
  if (!ReadFile(handle, raw, CONSOLE_BLOCK_SIZE, &count, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(count);
}

// A console hands over a line per read; lines typed ahead stay in the
// console for the questions that follow.
void flush_terminal_input() {}

void write_console(std::string_view text) {
  std::string with_crs;
  for (char c : text) {
    if (c == '\n') with_crs += '\r';
    with_crs += c;
  }
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(handle)) {
    std::wstring wide = wide_from_utf8(with_crs);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const char* data = with_crs.data();
  std::size_t size = with_crs.size();
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
      return;  // nowhere left to say anything
    }
    data += written;
    size -= written;
  }
}

void end_process(std::string_view message, int status) {
  write_console(message);
  std::_Exit(status);
}
