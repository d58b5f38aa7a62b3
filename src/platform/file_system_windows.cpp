// Windows files, opened with the share mode deny write: while the tool
// holds a file no one may open it for writing, and the tool's own open
// fails when someone already writes it. So an output that names the open
// input, by any spelling, fails to open before anything is emptied.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/utf8_windows.h"

namespace {

// A drive that is not ready is a failure to open, not a system dialog.
void fail_media_errors_quietly() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

FileHandle open_file(const char* name, DWORD access, DWORD disposition) {
  fail_media_errors_quietly();
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  HANDLE file = CreateFileW(wide_from_utf8(name).c_str(), access, FILE_SHARE_READ, &not_inherited,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return NO_FILE;
  return reinterpret_cast<FileHandle>(file);
}

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

FileHandle open_input_file(const char* name) {
  // Directories need backup semantics to open, so they are refused here.
  return open_file(name, GENERIC_READ, OPEN_EXISTING);
}

FileHandle open_output_file(const char* name, FileHandle) {
  // A read-only file is refused by its attribute, also where the system
  // would let its owner write it anyway (Wine run as root).
  DWORD attributes = GetFileAttributesW(wide_from_utf8(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return NO_FILE;
  // The share check comes before the file is emptied: the open input, or
  // a file someone else writes, is refused untouched. Directories cannot
  // be opened for writing.
  return open_file(name, GENERIC_WRITE, CREATE_ALWAYS);
}

std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size) {
  DWORD count = 0;
  if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    // A pipe whose writer has gone is at its end.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(count);
}

bool write_file(FileHandle file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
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
