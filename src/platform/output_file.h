// The output of a run, from its opening to the moment the converted bytes
// are under its name.
//
// Its life:
//
//   open_output_file ──► CREATED ───┐  a new file beside the name, armed
//        │               REPLACED ──┤  (new_file.h): any ending removes it
//        │                          ├─ finish_output_file: the new file
//        │                          │  takes the name
//        │                          └─ discard_output_file, a failure or an
//        │                             interrupt: the new file is removed,
//        │                             an existing output left as it was
//        ├──► AS_IT_IS         a device or a pipe: written as the bytes come
//        ├──► IN_PLACE         converted into a temporary file; only at
//        │                     finish_output_file, the whole input read, the
//        │                     conversion is copied into the output
//        └──► CREATED_AT_NAME  made under its name at once, then as IN_PLACE
//
// Which way, and whether the output is refused, the output plan decides
// (output_plan.h); each system's open_output_file finds the facts it asks
// for. Every way ends with the output closed: finished, or discarded.
#ifndef DORVANEL_PLATFORM_OUTPUT_FILE_H_
#define DORVANEL_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <string>

#include "new_file.h"
#include "output_plan.h"
#include "platform/file_system.h"

struct OutputFile {
  OutputWay way = OutputWay::AS_IT_IS;
  OwnedFile data;       // where the converted bytes go: the new file (CREATED, REPLACED), the
                        // temporary file (IN_PLACE, CREATED_AT_NAME), the output itself (AS_IT_IS)
  OwnedFile target;     // REPLACED: the output, held open (and locked) until the exchange;
                        // IN_PLACE, CREATED_AT_NAME: the output, held open and untouched until
                        // finish
  OwnedFile directory;  // POSIX: the directory the output's name is in
  std::string name;     // CREATED, REPLACED, IN_PLACE: the output's name (POSIX: its last
                        // name in `directory`; Windows: its whole path, a link's target)
  NewFile new_file;     // CREATED, REPLACED: the new file, until it takes the name; IN_PLACE
                        // (POSIX): the temporary file while it is named for the final copy
  bool data_unnamed = false;     // POSIX: `data` has no name yet (it is given one only when whole)
  bool target_read_only = false;  // POSIX: `target` is open for reading only (a running program)
  OwnedFile conversion_directory;  // POSIX, IN_PLACE: the directory the temporary file is in
};

// Opens `name` as the output: binary, not inherited, created if it is
// missing; refuses directories, read-only files, files another holder
// uses, and the file `input` is open on or standard output writes to, by
// whatever name or mount. False on any failure; a refused file is left
// exactly as it was, and `output` as it was before the call.
[[nodiscard]] bool open_output_file(const char* name, FileHandle input, OutputFile& output);

// Writes converted bytes where they go first. False if any could not be written.
[[nodiscard]] inline bool write_output(OutputFile& output, const unsigned char* data, std::size_t size) {
  return write_file(output.data.handle, data, size);
}

// Closes the output, every byte of it written, and, where a new file was
// made, gives it the output's name: an existing output is replaced, a new
// one appears unless another file took its name meanwhile. False on any
// failure; the new file is then removed and an existing output left as it
// was.
[[nodiscard]] bool finish_output_file(OutputFile& output);

// Closes an output whose writing failed: its new file, if any, is removed,
// so that an existing output stays as it was and no new one appears.
void discard_output_file(OutputFile& output);

#endif  // DORVANEL_PLATFORM_OUTPUT_FILE_H_
