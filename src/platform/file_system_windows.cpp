// Windows files, opened with the share mode deny write, so an output that
// names the open input, by any spelling, fails to open before anything is
// touched.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file_open_windows.h"
#include "platform/file_system.h"
#include "platform/utf8_windows.h"

namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

std::size_t name_length(std::string_view name) {
  // Bytes that are no valid UTF-8 count as the replacement characters they would become.
  return wide_from_utf8(name).size();
}

FileHandle open_input_file(const char* name) {
  std::wstring wide;
  if (!wide_name(name, wide)) return NO_FILE;
  // Directories need backup semantics to open, so they are refused here.
  HANDLE file = open_file(wide, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return NO_FILE;
  return reinterpret_cast<FileHandle>(file);
}

std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return static_cast<std::ptrdiff_t>(count);
  }
  DWORD error = GetLastError();
  // A message longer than the buffer: these are its first bytes, the next read has the rest.
  if (error == ERROR_MORE_DATA) return static_cast<std::ptrdiff_t>(count);
  // A pipe whose writer has gone, or disconnected a named pipe, is at its end.
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ? 0 : -1;
}

bool write_file(FileHandle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    // Nothing written with success reported (a full non-blocking pipe) is a failure too:
    // asking again could go on for ever.
    DWORD count = 0;
    if (!WriteFile(handle_of(file), data, static_cast<DWORD>(size), &count, nullptr) || count == 0) {
      return false;
    }
    data += count;
    size -= count;
  }
  return true;
}

bool close_file(FileHandle file) { return CloseHandle(handle_of(file)) != 0; }

void remove_file_in(FileHandle, const char* name) { DeleteFileW(wide_from_utf8(name).c_str()); }
