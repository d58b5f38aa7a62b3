// How the tool opens files on Windows: the names the wide-character API
// takes, and the share mode deny write. While the tool holds a file no one
// may open it for writing, and the tool's own open fails when someone
// already writes it.
#ifndef DORVANEL_PLATFORM_FILE_OPEN_WINDOWS_H_
#define DORVANEL_PLATFORM_FILE_OPEN_WINDOWS_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "file_identity.h"

// A drive that is not ready is a failure to open, not a system dialog.
void fail_media_errors_quietly();

// The name as the wide-character API takes it. False for a name that is
// never opened: one that is no valid UTF-8 (it would turn into another
// name), or one with a colon other than a drive's, which would name an
// alternate data stream of a file (`in.txt:x` is a part of in.txt).
[[nodiscard]] bool wide_name(std::string_view name, std::wstring& wide);

// Opens `name`, binary, not inherited, sharing reading only.
HANDLE open_file(const std::wstring& name, DWORD access, DWORD disposition);

// Marks the file to go when its last handle closes (`pending`), or keeps
// it. False when the system refuses.
bool set_delete_on_close(HANDLE file, bool pending);

// True when `file` goes as its last handle closes.
[[nodiscard]] bool is_delete_pending(HANDLE file);

// The identity of a file by the numbers Windows gives it: its volume and file index.
[[nodiscard]] FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& information);

#endif  // DORVANEL_PLATFORM_FILE_OPEN_WINDOWS_H_
