// Windows outputs. An existing output is not emptied: the conversion goes
// to a new file beside it, `.dorvanel-XXXXXX`, moved over it only when the
// run has succeeded; a new output is made the same way and takes its name
// only where no file has it meanwhile.
//
//   open_output_file
//     no file has the name   create_new_file: the new file, armed
//     a device or a pipe     the output itself (AS_IT_IS)
//     a file on a disk       held open with the share mode, then the new
//                            file beside it with the output's attributes;
//                            where the facts say a new file cannot stand
//                            in for it, emptied and written (IN_PLACE)
//   finish_output_file       MoveFileExW, then disarm; on failure remove
//   discard_output_file      remove the new file, close everything
#include <windows.h>

#include <aclapi.h>

#include <string>

#include "platform/ending.h"
#include "platform/file_open_windows.h"
#include "platform/output_file.h"
#include "platform/utf8_windows.h"

namespace {

HANDLE handle_of(const OwnedFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// The output's name up to its last name: its directory, a drive, or nothing.
std::wstring directory_part(const std::wstring& name) {
  std::size_t end = name.find_last_of(L"\\/");
  if (end != std::wstring::npos) return name.substr(0, end + 1);
  return name.size() >= 2 && name[1] == L':' ? name.substr(0, 2) : std::wstring();
}

// Creates the new file beside `name` under a name no one else uses and
// arms its removal, with the endings held so that it never exists
// unarmed. False with the last error set.
bool create_new_file(const std::wstring& name, OutputFile& output) {
  static const wchar_t LETTERS[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long noise = static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                             GetCurrentProcessId();
  const std::wstring directory = directory_part(name);
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  EndingsHeld held;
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
      output.data = OwnedFile(reinterpret_cast<FileHandle>(file));
      output.new_name = utf8_from_wide(candidate);
      output.name = utf8_from_wide(name);
      arm_new_file_removal(NO_FILE, output.new_name);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return false;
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

// Makes the new file that replaces the existing output, learning the
// facts that only trying shows. False to refuse the output.
bool start_replacement(const std::wstring& name, HANDLE existing, OutputFacts& facts,
                       OutputFile& output) {
  if (!create_new_file(name, output)) {
    facts.directory_takes_no_new_file = GetLastError() == ERROR_ACCESS_DENIED;
    return facts.directory_takes_no_new_file;
  }
  facts.own_access_list = !has_same_access_list(existing, handle_of(output.data));
  if (facts.own_access_list) discard_output_file(output);
  return true;
}

// The new file is hidden or a system file as the output was.
void give_attributes(HANDLE data, DWORD attributes) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (basic.FileAttributes != 0) SetFileInformationByHandle(data, FileBasicInfo, &basic, sizeof basic);
}

}  // namespace

bool open_output_file(const char* name, FileHandle, OutputFile& output) {
  output = OutputFile{};
  std::wstring wide;
  if (!wide_name(name, wide)) return false;
  // A read-only file is refused by its attribute, also where the system
  // would let its owner write it anyway (Wine run as root).
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // The share check comes with the open, before anything else: the open
  // input, or a file someone else writes, is refused untouched.
  // Directories cannot be opened for writing.
  HANDLE opened = open_file(wide, GENERIC_WRITE, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND || !create_new_file(wide, output)) return false;
    output.way = OutputWay::CREATED;
    return true;
  }
  OwnedFile existing(reinterpret_cast<FileHandle>(opened));
  OutputFacts facts;
  facts.exists = true;
  facts.holds_no_data = GetFileType(opened) != FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (choose_output_way(facts) == OutputWay::REPLACED) {
    bool known = GetFileInformationByHandle(opened, &information) != 0;
    facts.more_than_one_link = !known || information.nNumberOfLinks > 1;
    facts.name_not_renamed_over = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  if (choose_output_way(facts) == OutputWay::REPLACED &&
      !start_replacement(wide, opened, facts, output)) {
    return false;
  }
  output.way = choose_output_way(facts);
  if (output.way == OutputWay::REPLACED) {
    give_attributes(handle_of(output.data), information.dwFileAttributes);
    output.existing = std::move(existing);
    return true;
  }
  // AS_IT_IS or IN_PLACE: the bytes go to the output itself.
  if (output.way == OutputWay::IN_PLACE && !SetEndOfFile(opened)) return false;
  output.data = std::move(existing);
  return true;
}

bool finish_output_file(OutputFile& output) {
  bool closed = output.data.close();
  if (output.way != OutputWay::CREATED && output.way != OutputWay::REPLACED) return closed;
  bool replacing = output.way == OutputWay::REPLACED;
  // The output's own handle would keep the move from replacing it.
  output.existing.close();
  bool named = false;
  {
    EndingsHeld held;
    named = closed && MoveFileExW(wide_from_utf8(output.new_name).c_str(),
                                  wide_from_utf8(output.name).c_str(),
                                  replacing ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
    if (named) disarm_new_file_removal();
  }
  if (!named) remove_armed_new_file();
  return named;
}

void discard_output_file(OutputFile& output) {
  // A handle still open on the new file was opened sharing deletion: it goes when that closes.
  if (!output.new_name.empty()) remove_armed_new_file();
  output.new_name.clear();
  output.data.close();
  output.existing.close();
  output.directory.close();
}
