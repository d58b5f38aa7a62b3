// The facts of an existing Windows output, and of the new file beside it.
#include "platform/output_facts_windows.h"

#include <aclapi.h>

#include "file_identity.h"
#include "platform/file_open_windows.h"

namespace {

HANDLE handle_of(const OwnedFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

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

// The file's owner and integrity label as bytes; false when they cannot
// be had.
bool owner_and_label_of(HANDLE file, std::string& bytes) {
  PSID owner = nullptr;
  PACL label = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool known = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                               &owner, nullptr, nullptr, &label, &descriptor) == ERROR_SUCCESS;
  bytes.clear();
  if (known && owner != nullptr && IsValidSid(owner)) {
    bytes.assign(reinterpret_cast<const char*>(owner), GetLengthSid(owner));
  }
  bytes += '/';
  if (known && label != nullptr) bytes.append(reinterpret_cast<const char*>(label), label->AclSize);
  if (descriptor != nullptr) LocalFree(descriptor);
  return known;
}

// True when `name` itself, not what it leads to, is a symbolic link.
bool is_symbolic_link(const std::wstring& name, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// The full name of the file `file` is open on, every link followed.
bool final_name_of(HANDLE file, std::wstring& name) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      name.assign(buffer.data(), length);
      return true;
    }
    buffer.resize(length);  // the size it needs, the terminating zero included
  }
  return false;
}

// Finds whether another program holds the output `name` without sharing
// deletion, which would make the final move fail: the tool's own handle
// `existing` shares no deletion either, so it is closed for the try and
// opened again, and must then be on the same file. The handle the run
// keeps has no deletion right: others may still open the file to read it.
// False to refuse the output.
bool find_deletion_refused(const std::wstring& name, OwnedFile& existing,
                           const BY_HANDLE_FILE_INFORMATION& information, bool& refused) {
  existing.close();
  HANDLE trial = open_file(name, GENERIC_WRITE | DELETE, OPEN_EXISTING);
  refused = trial == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  if (trial != INVALID_HANDLE_VALUE) CloseHandle(trial);
  HANDLE opened = open_file(name, GENERIC_WRITE, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) return false;
  existing = OwnedFile(reinterpret_cast<FileHandle>(opened));
  BY_HANDLE_FILE_INFORMATION again = {};
  return GetFileInformationByHandle(opened, &again) && is_same_file(identity_of(information), identity_of(again));
}

}  // namespace

// True when the new file got the same access-control list as the file it
// is to replace; one with entries of its own keeps them only in place.
bool has_same_access_list(HANDLE existing, HANDLE made) {
  bool existing_known = false, made_known = false;
  std::string existing_list = access_list_of(existing, existing_known);
  std::string made_list = access_list_of(made, made_known);
  return existing_known && made_known && existing_list == made_list;
}

// True when the new file got the owner and integrity label of the file it
// is to replace, or neither can be had (the system keeps none).
bool has_same_owner_and_label(HANDLE existing, HANDLE made) {
  std::string existing_bytes, made_bytes;
  bool existing_known = owner_and_label_of(existing, existing_bytes);
  bool made_known = owner_and_label_of(made, made_bytes);
  if (!existing_known) return !made_known;
  return made_known && existing_bytes == made_bytes;
}

// True when the file `name` has a named data stream besides its bytes
// (NTFS), which a new file would not have. A system that cannot list
// streams has none to lose.
bool has_alternate_streams(const std::wstring& name) {
  WIN32_FIND_STREAM_DATA stream;
  HANDLE search = FindFirstStreamW(name.c_str(), FindStreamInfoStandard, &stream, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool other = false;
  do {
    other = std::wstring(stream.cStreamName) != L"::$DATA";
  } while (!other && FindNextStreamW(search, &stream));
  FindClose(search);
  return other;
}

// True when the existing file is encrypted or compressed and the new file
// is not: its bytes would be written plain.
bool loses_storage_attributes(DWORD existing_attributes, HANDLE made) {
  const DWORD kept = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(made, &information)) return (existing_attributes & kept) != 0;
  return (existing_attributes & kept & ~information.dwFileAttributes) != 0;
}

// True when something has the name `name`, whose own attributes are
// `attributes`, though no file can be opened by it: a symbolic link to
// nothing. Where the system shows no such link at all (Wine shows a Unix
// one nowhere), only making a file under the name finds it; one made is
// gone again as it closes.
bool name_is_taken(const std::wstring& name, DWORD attributes) {
  if (attributes != INVALID_FILE_ATTRIBUTES) return true;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(name.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return true;
  }
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  HANDLE probe = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &not_inherited, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                             nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(probe);
  return false;
}

// Learns what the existing disk file `existing` is, opened by `name`
// whose own attributes (a link's, not its target's) are `attributes`, and
// which file a new one would replace: `replaced`, a symbolic link's
// target, so that the link stays.
void find_disk_file_facts(const std::wstring& name, DWORD attributes, OwnedFile& existing,
                          BY_HANDLE_FILE_INFORMATION& information, OutputFacts& facts,
                          std::wstring& replaced) {
  bool known = GetFileInformationByHandle(handle_of(existing), &information) != 0;
  facts.read_only = known && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  if (facts.read_only) return;
  bool deletion_refused = false;
  facts.not_told = known && !find_deletion_refused(name, existing, information, deletion_refused);
  if (facts.not_told) return;
  facts.more_than_one_link = !known || information.nNumberOfLinks > 1;
  facts.held_against_deletion = deletion_refused;
  bool link = is_symbolic_link(name, attributes);
  bool final_known = final_name_of(handle_of(existing), replaced);
  if (!final_known) replaced = name;
  bool name_is_other_reparse_point =
      !link && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  facts.mounted_over = (link && !final_known) || name_is_other_reparse_point ||
                       (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
