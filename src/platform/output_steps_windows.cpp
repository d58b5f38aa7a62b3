// The steps of the output plan on Windows.
#include "platform/output_steps_windows.h"

#include "file_identity.h"
#include "fresh_name.h"
#include "platform/ending.h"
#include "platform/file_open_windows.h"
#include "platform/noise.h"
#include "platform/output_facts_windows.h"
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

// The new file is hidden or a system file as the output was, and marked
// for archiving, as any file written is.
void give_output_attributes(HANDLE data, DWORD attributes) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                         FILE_ATTRIBUTE_ARCHIVE;
  SetFileInformationByHandle(data, FileBasicInfo, &basic, sizeof basic);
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
