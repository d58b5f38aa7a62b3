// How the tool names and opens files on Windows.
#include "platform/file_open_windows.h"

#include "platform/utf8_windows.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where a drive's colon may stand: after the letter that begins the name,
// or after the letter that follows a \\?\ or \\.\ prefix.
bool is_drive_colon(std::string_view name, std::size_t at) {
  // In `C:\x` the colon is at 1. A name that begins with a colon fits neither case and is refused.
  if (at == 1) return is_letter(name[0]);
  bool prefixed = at == 5 && is_separator(name[0]) && is_separator(name[1]) &&
                  (name[2] == '?' || name[2] == '.') && is_separator(name[3]);
  // In `\\?\C:\x` the letter is at 4 and the colon at 5.
  return prefixed && is_letter(name[4]);
}

}  // namespace

// The mode belongs to the whole process and replaces the one set before.
void fail_media_errors_quietly() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

bool wide_name(std::string_view name, std::wstring& wide) {
  // Each colon is judged by its own place: `C:\in.txt:x` passes at 1 and is refused at 9.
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

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
  FileIdentity identity;
  identity.device = information.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit DWORD cannot be shifted by 32: high 1 and low 2 give
  // 0x100000002.
  identity.inode = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return identity;
}

bool set_delete_on_close(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool is_delete_pending(HANDLE file) {
  FILE_STANDARD_INFO standard = {};
  // A query that fails also answers false, so false does not prove that the file stays.
  return GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
         standard.DeletePending;
}
