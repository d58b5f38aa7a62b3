// The steps of the output plan on Windows.
#include "platform/output_steps_windows.h"

#include <aclapi.h>

#include "file_identity.h"
#include "fresh_name.h"
#include "platform/ending.h"
#include "platform/file_open_windows.h"
#include "platform/noise.h"
#include "platform/utf8_windows.h"

namespace {

HANDLE handle_of(const OwnedFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// The output's name up to its last name: its directory, a drive, or nothing.
std::wstring directory_part(const std::wstring& name) {
  std::size_t end = name.find_last_of(L"\\/");
  if (end != std::wstring::npos) return name.substr(0, end + 1);
  return name.size() >= 2 && name[1] == L':' ? name.substr(0, 2) : std::wstring();
}

// Creates a file in `directory` under a fresh name (fresh_name.h) no one
// else uses. INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE make_fresh_file(const std::wstring& directory, DWORD access, DWORD share, DWORD flags,
                       std::wstring& made) {
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  for (int attempt = 0; attempt < FRESH_NAME_TRIES; ++attempt) {
    unsigned char noise[FRESH_NAME_NOISE];
    fill_with_noise(noise, sizeof noise);
    made = directory + wide_from_utf8(fresh_name(noise));
    fail_media_errors_quietly();
    HANDLE file = CreateFileW(made.c_str(), access, share, &not_inherited, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// `name` in the form that passes MAX_PATH (`\\?\C:\...`,
// `\\?\UNC\server\share\...`), where the new file's name beside it would
// not fit otherwise; else `name` itself.
std::wstring long_form(const std::wstring& name) {
  const std::size_t NEW_NAME_ROOM = sizeof ".dorvanel-XXXXXX";
  if (name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0) return name;
  DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0 || length + NEW_NAME_ROOM <= MAX_PATH) return name;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return name;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Creates the new file that is to take the name `name` and arms its
// removal, with the endings held so that it never exists unarmed. It is
// deleted when it closes until finish_output_file keeps it. False with the
// last error set.
bool create_new_file(const std::wstring& given_name, OutputFile& output) {
  const std::wstring name = long_form(given_name);
  EndingsHeld held;
  std::wstring made;
  // Shared for deletion: the console handler removes it while it is open.
  HANDLE file = make_fresh_file(directory_part(name), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, made);
  if (file == INVALID_HANDLE_VALUE) return false;
  output.data = OwnedFile(reinterpret_cast<FileHandle>(file));
  arm_new_file(output.new_file, NO_FILE, utf8_from_wide(made));
  // Gone when it closes, until finish_output_file keeps it: a process ended
  // from outside (TerminateProcess), which no handler sees, leaves none.
  set_delete_on_close(file, true);
  return true;
}

// The temporary file an output written in place gets its conversion in
// first. The system deletes it when it is closed, also when the process
// is ended from outside, so no ending needs to remove it; no one else may
// read or write it meanwhile.
bool make_conversion_file(const std::wstring& directory, OutputFile& output) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
  const DWORD flags = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  std::wstring made;
  HANDLE file = make_fresh_file(directory, access, FILE_SHARE_DELETE, flags, made);
  if (file == INVALID_HANDLE_VALUE) return false;
  output.data = OwnedFile(reinterpret_cast<FileHandle>(file));
  return true;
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

// The new file is hidden or a system file as the output was, and marked
// for archiving, as any file written is.
void give_output_attributes(HANDLE data, DWORD attributes) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                         FILE_ATTRIBUTE_ARCHIVE;
  SetFileInformationByHandle(data, FileBasicInfo, &basic, sizeof basic);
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

}  // namespace

void WindowsOutput::find_output(OutputFacts& facts) {
  if (!wide_name(path, wide)) {
    facts.not_told = true;
    return;
  }
  replaced = wide;
  // A read-only file is refused by its attribute, also where the system
  // would let its owner write it anyway (Wine run as root).
  attributes = GetFileAttributesW(wide.c_str());
  facts.read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (facts.read_only) return;
  // The share check comes with the open, before anything else: the open
  // input, or a file someone else writes, is refused untouched.
  // Directories cannot be opened for writing.
  HANDLE opened = open_file(wide, GENERIC_WRITE, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) {
    facts.not_told = GetLastError() != ERROR_FILE_NOT_FOUND;
    // A name that leads nowhere yet is there (a dangling link) is no free name.
    facts.dangling_link = !facts.not_told && name_is_taken(wide, attributes);
    return;
  }
  existing = OwnedFile(reinterpret_cast<FileHandle>(opened));
  facts.exists = true;
  facts.is_device_or_pipe = GetFileType(opened) != FILE_TYPE_DISK;
}

void WindowsOutput::find_file_facts(OutputFacts& facts) {
  find_disk_file_facts(wide, attributes, existing, information, facts, replaced);
}

void WindowsOutput::find_place(OutputFacts&) { output.name = utf8_from_wide(replaced); }

bool WindowsOutput::make_new_file(OutputWay, OutputFacts& facts) {
  if (create_new_file(replaced, output)) return true;
  // Not allowed there, or no room for one more file: in place, where no new file is needed.
  DWORD error = GetLastError();
  facts.directory_takes_no_new_file = error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL;
  return false;
}

// One with access entries of its own keeps them only in place.
void WindowsOutput::give_attributes(OutputFacts& facts) {
  HANDLE made = handle_of(output.data);
  facts.own_access_list = !has_same_access_list(handle_of(existing), made);
  // What only the file itself can keep: its owner and label, its streams,
  // encryption and compression.
  facts.attributes_not_given = !has_same_owner_and_label(handle_of(existing), made) ||
                               has_alternate_streams(replaced) ||
                               loses_storage_attributes(information.dwFileAttributes, made);
  if (choose_output_way(facts) == OutputWay::REPLACED) give_output_attributes(made, information.dwFileAttributes);
}

void WindowsOutput::drop_new_file() {
  remove_new_file(output.new_file);
  output.data.close();
}

bool WindowsOutput::make_at_name(OutputFacts&) { return false; }  // no directory here lets no name go

bool WindowsOutput::make_temporary_beside(OutputFacts&) {
  return make_conversion_file(directory_part(long_form(replaced)), output);
}

bool WindowsOutput::make_temporary_elsewhere(OutputFacts&) {
  wchar_t temporary[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  return length != 0 && length <= MAX_PATH && make_conversion_file(std::wstring(temporary, length), output);
}

void WindowsOutput::refuse() {
  discard_output_file(output);
  output.name.clear();
  existing.close();
}

void WindowsOutput::ready(OutputWay way) {
  output.way = way;
  (way == OutputWay::AS_IT_IS ? output.data : output.target) = std::move(existing);
}
