// The output of a run, from its opening to the moment the converted bytes
// are under its name.
//
// Its life:
//
//   open_output_file ──► CREATED ───┐  a new file beside the name; armed:
//        │               REPLACED ──┤  any ending removes it
//        │                          ├─ finish_output_file: the new file
//        │                          │  takes the name; disarmed
//        │                          └─ discard_output_file, a failure or an
//        │                             interrupt: the new file is removed,
//        │                             an existing output left as it was
//        ├──► AS_IT_IS   a device or a pipe: written as the bytes come
//        └──► IN_PLACE   converted into a temporary file; only at
//                        finish_output_file, the whole input read, the
//                        output is emptied and the conversion copied in
//
// The way is chosen by choose_output_way (output_way.h). Every way ends
// with the output closed: finished, or discarded.
#ifndef DORVANEL_PLATFORM_OUTPUT_FILE_H_
#define DORVANEL_PLATFORM_OUTPUT_FILE_H_

#include <string>

#include "output_way.h"
#include "platform/file_system.h"

struct OutputFile {
  OutputWay way = OutputWay::AS_IT_IS;
  OwnedFile data;       // where the converted bytes go: the new file, the temporary file (IN_PLACE),
                        // or the output itself (AS_IT_IS)
  OwnedFile existing;   // REPLACED: the output, held open (and locked) until the rename;
                        // IN_PLACE: the output, held open and untouched until finish
  OwnedFile directory;  // CREATED, REPLACED on POSIX: the directory both names are in
  std::string name;     // CREATED, REPLACED: the output's name (in `directory` on POSIX)
  std::string new_name; // CREATED, REPLACED: the new file's name, the same way
};

// Opens `name` as the output: binary, not inherited, created if it is
// missing; refuses directories, read-only files, files another holder
// uses, and the file `input` is open on or standard output writes to, by
// whatever name or mount. False on any failure; a refused file is left
// exactly as it was.
[[nodiscard]] bool open_output_file(const char* name, FileHandle input, OutputFile& output);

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
