// Windows outputs. An existing output is not emptied while the run may
// still fail: the conversion goes to a new file beside it,
// `.dorvanel-XXXXXX`, moved over it only when the run has succeeded; a new
// output is made the same way and takes its name only where no file has it
// meanwhile. An output a new file cannot stand in for is written in place,
// but only from a whole conversion kept in a temporary file.
//
//   open_output_file
//     no file has the name   create_new_file: the new file, armed and
//                            deleted on close until it is kept
//     a device or a pipe     the output itself (AS_IT_IS)
//     a file on a disk       held open with the share mode, then the new
//                            file beside the file it is (a link's target)
//                            with the output's attributes; where the facts
//                            say a new file cannot stand in for it, a
//                            temporary file deleted on close (IN_PLACE)
//   finish_output_file       flushed, kept, MoveFileExW written through,
//                            then disarm; a move refused for a holder:
//                            the new file written over the output; on
//                            failure remove. IN_PLACE: the temporary file
//                            written over the output, grown first and cut
//                            last, flushed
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

// Creates a file in `directory` under a `.dorvanel-XXXXXX` name no one
// else uses. INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE create_unique_file(const std::wstring& directory, DWORD access, DWORD share, DWORD flags,
                          std::wstring& made) {
  static const wchar_t LETTERS[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long noise = static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                             GetCurrentProcessId();
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = directory + L".dorvanel-";
    for (int i = 0; i < 6; ++i) {
      made += LETTERS[noise % 62];
      noise = noise / 62 + 0x9E3779B97F4A7C15ULL * (attempt + 1);
    }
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

// Marks the new file to go when its last handle closes (`pending`), or
// keeps it: so that a process ended from outside (TerminateProcess), which
// no handler sees, leaves no new file behind.
bool set_delete_on_close(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// True when `file` goes as its last handle closes (a system that marks no
// file so never made it pending).
bool is_delete_pending(HANDLE file) {
  FILE_STANDARD_INFO standard = {};
  return GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
         standard.DeletePending;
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
  HANDLE file = create_unique_file(directory_part(name), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, made);
  if (file == INVALID_HANDLE_VALUE) return false;
  output.data = OwnedFile(reinterpret_cast<FileHandle>(file));
  output.new_name = utf8_from_wide(made);
  output.name = utf8_from_wide(name);
  arm_new_file_removal(NO_FILE, output.new_name);
  set_delete_on_close(file, true);
  return true;
}

// Creates the temporary file an output written in place gets its
// conversion in first: beside `name` where that directory takes one, else
// in the system's temporary directory. The system deletes it when it is
// closed, also when the process is ended from outside, so no ending needs
// to remove it; no one else may read or write it meanwhile.
bool create_conversion_file(const std::wstring& name, OutputFile& output) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
  const DWORD flags = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  std::wstring made;
  HANDLE file = create_unique_file(directory_part(long_form(name)), access, FILE_SHARE_DELETE, flags, made);
  if (file == INVALID_HANDLE_VALUE) {
    wchar_t temporary[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) return false;
    file = create_unique_file(std::wstring(temporary, length), access, FILE_SHARE_DELETE, flags, made);
    if (file == INVALID_HANDLE_VALUE) return false;
  }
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

// Makes the new file that replaces the existing output `name`, whose
// attributes are `attributes`, learning the facts that only trying shows.
// False to refuse the output.
bool start_replacement(const std::wstring& name, HANDLE existing, DWORD attributes, OutputFacts& facts,
                       OutputFile& output) {
  if (!create_new_file(name, output)) {
    // Not allowed there, or no room for one more file: in place, where no new file is needed.
    DWORD error = GetLastError();
    facts.directory_takes_no_new_file = error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL;
    return facts.directory_takes_no_new_file;
  }
  HANDLE made = handle_of(output.data);
  facts.own_access_list = !has_same_access_list(existing, made);
  // (Windows facts for which the portable list has no word of their own yet.)
  facts.attributes_not_given = !has_same_owner_and_label(existing, made) || has_alternate_streams(name) ||
                               loses_storage_attributes(attributes, made);
  if (choose_output_way(facts) != OutputWay::REPLACED) discard_output_file(output);
  return true;
}

// The new file is hidden or a system file as the output was, and marked
// for archiving, as any file written is.
void give_attributes(HANDLE data, DWORD attributes) {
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

// True when both describe one file: the same volume, the same file number.
bool same_file(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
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
  return GetFileInformationByHandle(opened, &again) && same_file(information, again);
}

// Learns what the existing disk file `existing` is, opened by `name`
// whose own attributes (a link's, not its target's) are `attributes`, and
// which file a new one would replace: `replaced`, a symbolic link's
// target, so that the link stays. False to refuse the output.
bool find_disk_file_facts(const std::wstring& name, DWORD attributes, OwnedFile& existing,
                          BY_HANDLE_FILE_INFORMATION& information, OutputFacts& facts,
                          std::wstring& replaced) {
  bool known = GetFileInformationByHandle(handle_of(existing), &information) != 0;
  if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return false;
  bool deletion_refused = false;
  if (known && !find_deletion_refused(name, existing, information, deletion_refused)) return false;
  facts.more_than_one_link = !known || information.nNumberOfLinks > 1;
  bool link = is_symbolic_link(name, attributes);
  bool final_known = final_name_of(handle_of(existing), replaced);
  if (!final_known) replaced = name;
  bool name_is_other_reparse_point =
      !link && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  facts.name_not_renamed_over = deletion_refused || (link && !final_known) || name_is_other_reparse_point ||
                                (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  return true;
}

// Copies `count` bytes of `from`, from where both stand (`offset`), to
// `to`, in blocks that begin at a multiple of the block size, as whole
// blocks of the cache are cheapest. False if a read fails or ends early,
// or a write fails.
bool copy_bytes(HANDLE from, HANDLE to, unsigned long long offset, unsigned long long count) {
  unsigned char block[1 << 16];
  while (count > 0) {
    std::size_t room = sizeof block - static_cast<std::size_t>(offset % sizeof block);
    std::size_t wanted = count < room ? static_cast<std::size_t>(count) : room;
    std::ptrdiff_t got = read_file(reinterpret_cast<FileHandle>(from), block, wanted);
    if (got <= 0 || !write_file(reinterpret_cast<FileHandle>(to), block, static_cast<std::size_t>(got))) {
      return false;
    }
    count -= static_cast<unsigned long long>(got);
    offset += static_cast<unsigned long long>(got);
  }
  return true;
}

// Writes the whole of `conversion` over `target` without emptying it
// first. The part beyond the old size goes first, so that a drive too full
// for the conversion is found while every old byte is still there (the
// room taken is then given back); then the old bytes are written over, and
// the output is cut to the conversion's size last.
bool write_over(HANDLE conversion, HANDLE target) {
  LARGE_INTEGER new_size = {}, old_size = {}, start = {};
  if (!GetFileSizeEx(conversion, &new_size) || !GetFileSizeEx(target, &old_size)) return false;
  if (new_size.QuadPart > old_size.QuadPart) {
    bool extended = SetFilePointerEx(conversion, old_size, nullptr, FILE_BEGIN) &&
                    SetFilePointerEx(target, old_size, nullptr, FILE_BEGIN) &&
                    copy_bytes(conversion, target, static_cast<unsigned long long>(old_size.QuadPart),
                               static_cast<unsigned long long>(new_size.QuadPart - old_size.QuadPart));
    if (!extended) {
      if (SetFilePointerEx(target, old_size, nullptr, FILE_BEGIN)) SetEndOfFile(target);
      return false;
    }
  }
  LONGLONG common = new_size.QuadPart < old_size.QuadPart ? new_size.QuadPart : old_size.QuadPart;
  return SetFilePointerEx(conversion, start, nullptr, FILE_BEGIN) &&
         SetFilePointerEx(target, start, nullptr, FILE_BEGIN) &&
         copy_bytes(conversion, target, 0, static_cast<unsigned long long>(common)) &&
         (new_size.QuadPart >= old_size.QuadPart ||
          (SetFilePointerEx(target, new_size, nullptr, FILE_BEGIN) && SetEndOfFile(target))) &&
         FlushFileBuffers(target);
}

// Writes the whole conversion, kept in the temporary file, over the
// output, with Ctrl-C held until it is there and flushed: a copy cut
// short would leave neither the old output nor the new one.
bool write_in_place(OutputFile& output) {
  bool written = false;
  {
    EndingsHeld held;
    written = write_over(handle_of(output.data), handle_of(output.existing));
  }
  bool closed = output.existing.close();
  output.data.close();  // and so deleted
  return written && closed;
}

// The output's name still leads to the file `information` describes:
// opened again for writing, as at the start, into `opened`.
bool reopen_same_file(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& information,
                      OwnedFile& opened) {
  HANDLE file = open_file(name, GENERIC_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  opened = OwnedFile(reinterpret_cast<FileHandle>(file));
  BY_HANDLE_FILE_INFORMATION again = {};
  return GetFileInformationByHandle(file, &again) && same_file(information, again);
}

// A replaced output the move may not pass, because another program holds
// it (sharing deletion, or with no access to its bytes), gets the whole
// new file written over it in place instead, if its name still leads to
// the file opened. Endings held.
bool write_new_file_in_place(const std::wstring& new_name, const std::wstring& name,
                             const BY_HANDLE_FILE_INFORMATION& information) {
  OwnedFile target;
  if (!reopen_same_file(name, information, target)) return false;
  HANDLE conversion = open_file(new_name, GENERIC_READ, OPEN_EXISTING);
  if (conversion == INVALID_HANDLE_VALUE) return false;
  OwnedFile source(reinterpret_cast<FileHandle>(conversion));
  return write_over(conversion, handle_of(target)) && target.close();
}

}  // namespace

bool open_output_file(const char* name, FileHandle, OutputFile& output) {
  output = OutputFile{};
  std::wstring wide;
  if (!wide_name(name, wide)) return false;
  // The name's own attributes: a link's, not its target's. A read-only
  // file is refused by its attribute, also where the system would let its
  // owner write it anyway (Wine run as root).
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // The share check comes with the open, before anything else: the open
  // input, or a file someone else writes, is refused untouched.
  // Directories cannot be opened for writing.
  HANDLE opened = open_file(wide, GENERIC_WRITE, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) {
    // A name that leads nowhere yet is there (a dangling link) is no free name.
    if (GetLastError() != ERROR_FILE_NOT_FOUND || name_is_taken(wide, attributes) ||
        !create_new_file(wide, output)) {
      return false;
    }
    output.way = OutputWay::CREATED;
    return true;
  }
  OwnedFile existing(reinterpret_cast<FileHandle>(opened));
  OutputFacts facts;
  facts.exists = true;
  facts.holds_no_data = GetFileType(opened) != FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information = {};
  std::wstring replaced = wide;
  if (choose_output_way(facts) == OutputWay::REPLACED &&
      !find_disk_file_facts(wide, attributes, existing, information, facts, replaced)) {
    return false;
  }
  if (choose_output_way(facts) == OutputWay::REPLACED &&
      !start_replacement(replaced, handle_of(existing), information.dwFileAttributes, facts, output)) {
    return false;
  }
  output.way = choose_output_way(facts);
  if (output.way == OutputWay::REPLACED) {
    give_attributes(handle_of(output.data), information.dwFileAttributes);
    output.existing = std::move(existing);
    return true;
  }
  if (output.way == OutputWay::IN_PLACE) {
    if (!create_conversion_file(replaced, output)) return false;
    output.existing = std::move(existing);
    return true;
  }
  output.data = std::move(existing);  // AS_IT_IS
  return true;
}

bool finish_output_file(OutputFile& output) {
  if (output.way == OutputWay::IN_PLACE) return write_in_place(output);
  if (output.way == OutputWay::AS_IT_IS) return output.data.close();
  bool replacing = output.way == OutputWay::REPLACED;
  BY_HANDLE_FILE_INFORMATION replaced = {};
  bool replaced_known = replacing && GetFileInformationByHandle(handle_of(output.existing), &replaced);
  const std::wstring new_name = wide_from_utf8(output.new_name);
  const std::wstring name = wide_from_utf8(output.name);
  bool named = false;
  {
    EndingsHeld held;
    // On the disk before the name moves, so that a power cut leaves the old
    // output or the whole new one; kept from here on, as it must be to move.
    bool flushed = FlushFileBuffers(handle_of(output.data)) != 0;
    bool kept = flushed && (set_delete_on_close(handle_of(output.data), false) ||
                            !is_delete_pending(handle_of(output.data)));
    bool closed = output.data.close() && kept;
    // The output's own handle would keep the move from replacing it.
    output.existing.close();
    named = closed && MoveFileExW(new_name.c_str(), name.c_str(),
                                  (replacing ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) != 0;
    DWORD refusal = GetLastError();
    if (!named && closed && replaced_known &&
        (refusal == ERROR_ACCESS_DENIED || refusal == ERROR_SHARING_VIOLATION)) {
      // Another program holds the output: the whole new file goes into it.
      bool written = write_new_file_in_place(new_name, name, replaced);
      remove_armed_new_file();
      return written;
    }
    if (named) disarm_new_file_removal();
  }
  if (!named) remove_armed_new_file();
  return named;
}

void discard_output_file(OutputFile& output) {
  // A handle still open on the new file was opened sharing deletion: it goes when that closes.
  if (!output.new_name.empty()) remove_armed_new_file();
  output.new_name.clear();
  output.data.close();  // an output written in place: its temporary file, deleted as it closes
  output.existing.close();
  output.directory.close();
}
