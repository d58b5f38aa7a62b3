// Windows outputs. An existing output is not emptied while the run may
// still fail: the conversion goes to a new file beside it,
// `.dorvanel-XXXXXX`, moved over it only when the run has succeeded; a new
// output is made the same way and takes its name only where no file has it
// meanwhile. An output a new file cannot stand in for is written in place,
// but only from a whole conversion kept in a temporary file.
//
// The output plan (output_plan.h) decides; WindowsOutput
// (output_steps_windows.h) finds what it asks: an existing disk file is
// held open with the share mode, and the new file goes beside the file it
// is (a link's target).
//
//   finish_output_file       flushed, MoveFileExW written through, then
//                            disarm; on failure remove. IN_PLACE: the
//                            output emptied, the temporary file copied
//                            into it, flushed
//   discard_output_file      remove the new file, close everything
#include <windows.h>

#include "file_identity.h"
#include "platform/ending.h"
#include "platform/file_open_windows.h"
#include "platform/output_file.h"
#include "platform/output_steps_windows.h"
#include "platform/utf8_windows.h"

namespace {

HANDLE handle_of(const OwnedFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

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
bool finish_in_place(OutputFile& output) {
  bool written = false;
  {
    EndingsHeld held;
    written = write_over(handle_of(output.data), handle_of(output.target));
  }
  bool closed = output.target.close();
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
  return GetFileInformationByHandle(file, &again) && is_same_file(identity_of(information), identity_of(again));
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
  WindowsOutput system{name, output};
  OutputFacts facts;
  return run_output_plan(system, facts) == Refusal::NONE;
}

bool finish_output_file(OutputFile& output) {
  if (output.way == OutputWay::IN_PLACE) return finish_in_place(output);
  if (output.way == OutputWay::AS_IT_IS) return output.data.close();
  bool replacing = output.way == OutputWay::REPLACED;
  BY_HANDLE_FILE_INFORMATION replaced = {};
  bool replaced_known = replacing && GetFileInformationByHandle(handle_of(output.target), &replaced);
  const std::wstring new_name = wide_from_utf8(output.new_file.name);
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
    output.target.close();
    named = closed && MoveFileExW(new_name.c_str(), name.c_str(),
                                  (replacing ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) != 0;
    DWORD refusal = GetLastError();
    if (!named && closed && replaced_known &&
        (refusal == ERROR_ACCESS_DENIED || refusal == ERROR_SHARING_VIOLATION)) {
      // Another program holds the output: the whole new file goes into it.
      bool written = write_new_file_in_place(new_name, name, replaced);
      remove_new_file(output.new_file);
      return written;
    }
    if (named) new_file_named(output.new_file);
  }
  if (!named) remove_new_file(output.new_file);
  return named;
}

void discard_output_file(OutputFile& output) {
  // A handle still open on the new file was opened sharing deletion: it goes when that closes.
  if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  output.data.close();  // an output written in place: its temporary file, deleted as it closes
  output.target.close();
  output.directory.close();
}
