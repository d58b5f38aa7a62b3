// What an existing Windows output and the new file beside it tell of how
// the output may be written: the facts the output plan asks for that only
// the file itself shows.
#ifndef DORVANEL_PLATFORM_OUTPUT_FACTS_WINDOWS_H_
#define DORVANEL_PLATFORM_OUTPUT_FACTS_WINDOWS_H_

#include <windows.h>

#include <string>

#include "output_plan.h"
#include "platform/file_system.h"

// True when the new file got the same access-control list as the file it
// is to replace; one with entries of its own keeps them only in place.
[[nodiscard]] bool has_same_access_list(HANDLE existing, HANDLE made);

// True when the new file got the owner and integrity label of the file it
// is to replace, or neither can be had (the system keeps none).
[[nodiscard]] bool has_same_owner_and_label(HANDLE existing, HANDLE made);

// True when the file `name` has a named data stream besides its bytes
// (NTFS), which a new file would not have.
[[nodiscard]] bool has_alternate_streams(const std::wstring& name);

// True when the existing file is encrypted or compressed and the new file
// is not: its bytes would be written plain.
[[nodiscard]] bool loses_storage_attributes(DWORD existing_attributes, HANDLE made);

// True when something has the name `name`, whose own attributes are
// `attributes`, though no file can be opened by it: a symbolic link to nothing.
[[nodiscard]] bool name_is_taken(const std::wstring& name, DWORD attributes);

// Learns what the existing disk file `existing` is, opened by `name`
// whose own attributes (a link's, not its target's) are `attributes`, and
// which file a new one would replace: `replaced`, a symbolic link's
// target, so that the link stays.
void find_disk_file_facts(const std::wstring& name, DWORD attributes, OwnedFile& existing,
                          BY_HANDLE_FILE_INFORMATION& information, OutputFacts& facts,
                          std::wstring& replaced);

#endif  // DORVANEL_PLATFORM_OUTPUT_FACTS_WINDOWS_H_
