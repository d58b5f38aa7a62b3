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

#include "platform/ending.h"
#include "platform/output_file.h"
#include "platform/output_steps_windows.h"
#include "platform/utf8_windows.h"

namespace {

HANDLE handle_of(const OwnedFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// Writes the whole conversion, kept in the temporary file, over the
// output: emptied only now, then filled and flushed.
bool finish_in_place(OutputFile& output) {
  HANDLE conversion = handle_of(output.data);
  HANDLE target = handle_of(output.target);
  LARGE_INTEGER start = {};
  bool written = SetFilePointerEx(conversion, start, nullptr, FILE_BEGIN) &&
                 SetFilePointerEx(target, start, nullptr, FILE_BEGIN) && SetEndOfFile(target) &&
                 copy_rest_of_file(output.data.handle, output.target.handle) &&
                 FlushFileBuffers(target);
  bool closed = output.target.close();
  output.data.close();  // and so deleted
  return written && closed;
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
  // On the disk before the name moves, so that a power cut leaves the old
  // output or the whole new one.
  bool flushed = FlushFileBuffers(handle_of(output.data)) != 0;
  bool closed = output.data.close() && flushed;
  bool replacing = output.way == OutputWay::REPLACED;
  // The output's own handle would keep the move from replacing it.
  output.target.close();
  bool named = false;
  {
    EndingsHeld held;
    named = closed && MoveFileExW(wide_from_utf8(output.new_file.name).c_str(),
                                  wide_from_utf8(output.name).c_str(),
                                  (replacing ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) != 0;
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
