// Windows files, opened with the share mode deny write: while the tool
// holds a file no one may open it for writing, and the tool's own open
// fails when someone already writes it. So an output that names the open
// input, by any spelling, fails to open before anything is touched. An
// existing output is then not emptied: the conversion goes to a new file
// beside it, moved over it only when the run has succeeded.
#include <windows.h>

#include <aclapi.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/utf8_windows.h"

namespace {

// A drive that is not ready is a failure to open, not a system dialog.
void fail_media_errors_quietly() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where a drive's colon may stand: after the letter that begins the name,
// or after the letter that follows a \\?\ or \\.\ prefix.
bool is_drive_colon(std::string_view name, std::size_t at) {
  if (at == 1) return is_letter(name[0]);
  bool prefixed = at == 5 && is_separator(name[0]) && is_separator(name[1]) &&
                  (name[2] == '?' || name[2] == '.') && is_separator(name[3]);
  return prefixed && is_letter(name[4]);
}

// The name as the wide-character API takes it. False for a name that is
// never opened: one that is no valid UTF-8 (it would turn into another
// name), or one with a colon other than a drive's, which would name an
// alternate data stream of a file (`in.txt:x` is a part of in.txt).
bool wide_name(std::string_view name, std::wstring& wide) {
  for (std::size_t at = name.find(':'); at != std::string_view::npos; at = name.find(':', at + 1)) {
    if (!is_drive_colon(name, at)) return false;
  }
  return exact_wide_from_utf8(name, wide);
}

HANDLE open_file(const std::wstring& name, DWORD access, DWORD disposition) {
  fail_media_errors_quietly();
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ, &not_inherited, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// --- The new file that becomes the output at the end of a run ---

// The output being written through a new file beside it. The console
// handler reads `new_name` from its own thread, so it is set before
// `output_pending` is.
struct PendingOutput {
  std::wstring new_name;                      // the new file, by the output's own directory
  std::wstring name;                          // the output
  HANDLE existing = INVALID_HANDLE_VALUE;     // the output being replaced, held open
  HANDLE data = INVALID_HANDLE_VALUE;         // the new file
};
PendingOutput pending_output;
volatile LONG output_pending = 0;

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown:
// the new file goes first. Ctrl-C and Ctrl-Break then end the process
// with the status Windows gives them (not every console host does so
// itself); the others are ended by the system as ever.
BOOL WINAPI remove_new_file_first(DWORD event) {
  if (output_pending) DeleteFileW(pending_output.new_name.c_str());
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

// The output's name up to its last name: its directory, a drive, or nothing.
std::wstring directory_part(const std::wstring& name) {
  std::size_t end = name.find_last_of(L"\\/");
  if (end != std::wstring::npos) return name.substr(0, end + 1);
  return name.size() >= 2 && name[1] == L':' ? name.substr(0, 2) : std::wstring();
}

// Creates the new file beside `name` under a name no one else uses and
// records it. Returns INVALID_HANDLE_VALUE with the last error set.
HANDLE create_new_file(const std::wstring& name) {
  static bool handler_set = false;
  if (!handler_set) handler_set = SetConsoleCtrlHandler(remove_new_file_first, TRUE) != 0;
  static const wchar_t LETTERS[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long noise = static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                             GetCurrentProcessId();
  const std::wstring directory = directory_part(name);
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring candidate = directory + L".dorvanel-";
    for (int i = 0; i < 6; ++i) {
      candidate += LETTERS[noise % 62];
      noise = noise / 62 + 0x9E3779B97F4A7C15ULL * (attempt + 1);
    }
    fail_media_errors_quietly();
    // Shared for deletion: the console handler removes it while it is open.
    HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              &not_inherited, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      pending_output.new_name = candidate;
      pending_output.name = name;
      pending_output.data = file;
      InterlockedExchange(&output_pending, 1);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The file's access-control list as bytes; empty when it has none, or
// when it cannot be had.
std::string access_list_of(HANDLE file, bool& known) {
  PACL entries = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  known = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &entries,
                          nullptr, &descriptor) == ERROR_SUCCESS;
  std::string bytes;
  if (known && entries != nullptr) bytes.assign(reinterpret_cast<const char*>(entries), entries->AclSize);
  if (descriptor != nullptr) LocalFree(descriptor);
  return bytes;
}

// True when the new file got the same access-control list as the file it
// is to replace; one with entries of its own keeps them only in place.
bool has_same_access_list(HANDLE existing, HANDLE made) {
  bool existing_known = false, made_known = false;
  std::string existing_list = access_list_of(existing, existing_known);
  std::string made_list = access_list_of(made, made_known);
  return existing_known && made_known && existing_list == made_list;
}

// Forgets the pending new file; removes it unless it took the output's name.
// Its name stays as it is: the console handler's thread may be reading it,
// and deleting a name that has gone harms nothing.
void end_pending_output(bool remove_new_file) {
  if (output_pending && remove_new_file) DeleteFileW(pending_output.new_name.c_str());
  InterlockedExchange(&output_pending, 0);
  if (pending_output.existing != INVALID_HANDLE_VALUE) CloseHandle(pending_output.existing);
  pending_output.existing = INVALID_HANDLE_VALUE;
  pending_output.data = INVALID_HANDLE_VALUE;
  pending_output.name.clear();
}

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

FileHandle open_output_file(const char* name, FileHandle) {
  std::wstring wide;
  if (!wide_name(name, wide)) return NO_FILE;
  // A read-only file is refused by its attribute, also where the system
  // would let its owner write it anyway (Wine run as root).
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return NO_FILE;
  // The share check comes with the open, before anything else: the open
  // input, or a file someone else writes, is refused untouched.
  // Directories cannot be opened for writing.
  HANDLE file = open_file(wide, GENERIC_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return NO_FILE;
    HANDLE data = create_new_file(wide);
    return data == INVALID_HANDLE_VALUE ? NO_FILE : reinterpret_cast<FileHandle>(data);
  }
  // Devices (NUL, CON) and pipes hold no data to keep: written as they are.
  if (GetFileType(file) != FILE_TYPE_DISK) return reinterpret_cast<FileHandle>(file);
  // A file with more names, or a link, keeps its place: it is written in place.
  BY_HANDLE_FILE_INFORMATION information;
  bool in_place = !GetFileInformationByHandle(file, &information) ||
                  information.nNumberOfLinks > 1 ||
                  (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!in_place) {
    HANDLE data = create_new_file(wide);
    // A directory the tool may not write in: the output is written in place.
    if (data == INVALID_HANDLE_VALUE && GetLastError() != ERROR_ACCESS_DENIED) {
      CloseHandle(file);
      return NO_FILE;
    }
    // Access entries of its own would be lost with a new file: in place too.
    if (data != INVALID_HANDLE_VALUE && !has_same_access_list(file, data)) {
      CloseHandle(data);
      end_pending_output(true);
      data = INVALID_HANDLE_VALUE;
    }
    if (data != INVALID_HANDLE_VALUE) {
      pending_output.existing = file;
      // It is hidden or a system file as the output was.
      FILE_BASIC_INFO basic = {};
      basic.FileAttributes = information.dwFileAttributes &
                             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (basic.FileAttributes != 0) {
        SetFileInformationByHandle(data, FileBasicInfo, &basic, sizeof basic);
      }
      return reinterpret_cast<FileHandle>(data);
    }
  }
  if (!SetEndOfFile(file)) {
    CloseHandle(file);
    return NO_FILE;
  }
  return reinterpret_cast<FileHandle>(file);
}

bool finish_output_file(FileHandle output) {
  HANDLE file = handle_of(output);
  bool closed = CloseHandle(file) != 0;
  if (!output_pending || file != pending_output.data) return closed;
  bool replacing = pending_output.existing != INVALID_HANDLE_VALUE;
  // The output's own handle would keep the rename from replacing it.
  if (replacing) {
    CloseHandle(pending_output.existing);
    pending_output.existing = INVALID_HANDLE_VALUE;
  }
  bool named = closed && MoveFileExW(pending_output.new_name.c_str(), pending_output.name.c_str(),
                                     replacing ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
  end_pending_output(!named);
  return named;
}

void discard_unfinished_output() {
  if (!output_pending) return;
  // The handle stays open until the process ends; deleting it marks it for removal then.
  end_pending_output(true);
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
