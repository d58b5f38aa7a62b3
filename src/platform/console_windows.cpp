// The Windows console: standard output is a text stream (each LF goes out
// as CR LF); a real console gets UTF-16 so that names outside ASCII show
// as typed, anything else gets the bytes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/ending.h"
#include "platform/file_open_windows.h"
#include "platform/file_system.h"
#include "platform/utf8_windows.h"

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// Hands `size` units over by `write_some(first, count, &written)` until
// all are written. False when a call fails or writes nothing (a full
// non-blocking pipe reports success with nothing written: asking again
// could go on for ever).
template <typename Unit, typename WriteSome>
bool write_all(const Unit* data, std::size_t size, WriteSome write_some) {
  while (size > 0) {
    DWORD written = 0;
    if (!write_some(data, static_cast<DWORD>(size), &written) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// True while the pipe's writer is still there: a read of nothing was an
// empty message, not the pipe's end.
bool pipe_has_writer(HANDLE pipe) {
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, nullptr) != 0;
}

}  // namespace

// The console's endings are caught from the start: an interrupt at the
// first question or during a run with no new file ends it as interrupted.
void prepare_console() { catch_endings(); }

bool write_standard_output(std::string_view text) {
  std::string with_crs;
  for (char c : text) {
    if (c == '\n') with_crs += '\r';
    with_crs += c;
  }
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(handle)) {
    std::wstring wide = wide_from_utf8(with_crs);
    return write_all(wide.data(), wide.size(), [handle](const wchar_t* data, DWORD count, DWORD* written) {
      return WriteConsoleW(handle, data, count, written, nullptr);
    });
  }
  return write_all(with_crs.data(), with_crs.size(), [handle](const char* data, DWORD count, DWORD* written) {
    return WriteFile(handle, data, count, written, nullptr);
  });
}

bool standard_output_writes_to(const char* name) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // Only a disk file is a file a name names; a name is opened only then
  // (opening a pipe's name would connect to it).
  if (output == nullptr || output == INVALID_HANDLE_VALUE || GetFileType(output) != FILE_TYPE_DISK) {
    return false;
  }
  std::wstring wide;
  if (!wide_name(name, wide)) return false;
  fail_media_errors_quietly();
  // No access asked: it opens whatever the sharing of the file's holders.
  HANDLE named = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION file = {}, standard_output = {};
  bool same = GetFileType(named) == FILE_TYPE_DISK && GetFileInformationByHandle(named, &file) &&
              GetFileInformationByHandle(output, &standard_output) &&
              is_same_file(identity_of(file), identity_of(standard_output));
  CloseHandle(named);
  return same;
}

ConsoleSource standard_input_source() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(input)) return ConsoleSource::TERMINAL;
  if (GetFileType(input) == FILE_TYPE_DISK) return ConsoleSource::DISK_FILE;
  return ConsoleSource::PIPE;
}

// A console hands over a line per read; lines typed ahead stay with the
// console for the questions that follow.
std::ptrdiff_t read_standard_input(unsigned char* raw, std::size_t room) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(handle)) {
    // At most 3 UTF-8 bytes per UTF-16 unit, so the block stays in bounds.
    wchar_t typed[4096 / 3];
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(room / 3, sizeof typed / sizeof typed[0]));
    DWORD count = 0;
    if (!ReadConsoleW(handle, typed, wanted, &count, nullptr)) return -1;
    std::string text = utf8_from_wide(std::wstring_view(typed, count));
    text.copy(reinterpret_cast<char*>(raw), text.size());
    return static_cast<std::ptrdiff_t>(text.size());
  }
  // A file or a pipe reads as any other file does (messages longer than the
  // block, and the ends of pipes, included).
  for (;;) {
    std::ptrdiff_t count = read_file(reinterpret_cast<FileHandle>(handle), raw, room);
    // An empty message on a pipe is no end: a pipe ends only when its writer goes.
    if (count != 0 || GetFileType(handle) != FILE_TYPE_PIPE || !pipe_has_writer(handle)) return count;
  }
}

