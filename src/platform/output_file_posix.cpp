// POSIX outputs. An existing output is never emptied before the whole
// conversion is there: it goes to a new file beside the output, exchanged
// with it only when the run has succeeded, or, for a file that a new file
// cannot stand in for, to a temporary file that is copied into the output
// at the end. A missed alias of the input (a view that numbers its own
// files) then costs nothing: the input has been read whole before anything
// of the output changes. A new output is made the same way and takes its
// name only where no file has it meanwhile. The output plan (output_plan.h)
// decides; PosixOutput (output_steps_posix.h) finds what it asks.
//
//   finish_output_file   synced; the new file exchanged with the file
//                        opened (REPLACED) or moved to the free name
//                        (CREATED), the directory synced; or the
//                        temporary file copied into the output (IN_PLACE)
//   discard_output_file  the new file removed, everything closed
#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ending.h"
#include "platform/in_place_copy_posix.h"
#include "platform/output_attributes_posix.h"
#include "platform/output_facts_posix.h"
#include "platform/output_names_posix.h"
#include "platform/output_place_posix.h"
#include "platform/output_steps_posix.h"
#include "platform/same_file_posix.h"
#include "platform/unnamed_file_posix.h"

namespace {

int fd_of(const OwnedFile& file) { return static_cast<int>(file.handle); }

// Gives the new file without a name, synced, a fresh one beside the
// output, armed: from then on it is a new file like any other.
bool name_fresh(OutputFile& output, int directory) {
  EndingsHeld held;
  std::string name;
  if (!name_under_fresh_name(fd_of(output.data), directory, name)) return false;
  arm_new_file(output.new_file, output.directory.handle, std::move(name));
  output.data_unnamed = false;
  return true;
}

// A new output's file without a name takes the free name itself: where a
// file took it meanwhile, that file is left alone.
bool finish_unnamed_new_output(OutputFile& output) {
  int directory = fd_of(output.directory);
  struct stat made;
  // The data reaches the disk before the name does.
  bool named = fstat(fd_of(output.data), &made) == 0 && fsync(fd_of(output.data)) == 0 &&
               name_unnamed_file(fd_of(output.data), directory, output.name.c_str());
  bool closed = output.data.close();
  if (named && !closed) {
    // A failed close may have lost what was written: the name it was given goes again.
    struct stat found;
    if (fstatat(directory, output.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        is_same_file(identity_of(found), identity_of(made))) {
      unlinkat(directory, output.name.c_str(), 0);
    }
  }
  output.target.close();
  bool synced = named && sync_directory(directory);
  output.directory.close();
  return named && closed && synced;
}

// What a replaced output is right before the exchange, changes made to it
// during the run and all: its links, its access list, and whether its
// attributes as they are now were given to the new file; and which file
// it is, in `opened`.
OutputFacts facts_at_the_finish(const OutputFile& output, FileIdentity& opened) {
  int existing = fd_of(output.target);
  OutputFacts now;
  now.exists = true;
  struct stat status;
  if (fstat(existing, &status) != 0) {
    now.not_told = true;
    return now;
  }
  opened = identity_of(status);
  // How the output was opened is how it is open: the open told.
  now.running_program = output.target_read_only;
  now.more_than_one_link = status.st_nlink > 1;
  now.own_access_list = has_own_access_list(existing);
  // The status just asked is the one given: nothing of the run comes in between.
  now.attributes_not_given =
      !give_output_attributes_again(existing, status, fd_of(output.data), output.data_unnamed);
  return now;
}

bool finish_in_place(OutputFile& output);

// The new file of a replaced output, whole, copied into it as an output
// written in place is: kept under a name, synced, until the copy is synced.
bool finish_replaced_in_place(OutputFile& output) {
  output.conversion_directory = OwnedFile(dup(fd_of(output.directory)));
  if (!output.conversion_directory.is_open()) return false;
  if (!output.data_unnamed && (fsync(fd_of(output.data)) != 0 || !sync_directory(fd_of(output.directory)))) {
    return false;
  }
  return finish_in_place(output);
}

bool finish_new_file(OutputFile& output) {
  if (output.data_unnamed && output.way != OutputWay::REPLACED) return finish_unnamed_new_output(output);
  FileIdentity opened;
  if (output.way == OutputWay::REPLACED) {
    // Changes made to the output during the run are kept, never reverted.
    OutputFacts now = facts_at_the_finish(output, opened);
    if (refusal_of(now) != Refusal::NONE) {
      discard_output_file(output);
      return false;
    }
    if (way_at_the_finish(now) == OutputWay::IN_PLACE) return finish_replaced_in_place(output);
  }
  int directory = fd_of(output.directory);
  // The data reaches the disk before the name does, so a power cut leaves the old file or the whole new one.
  bool data_synced = fsync(fd_of(output.data)) == 0;
  bool named = false;
  {
    // One hold from the fresh name to the exchange: a file without a name
    // until now is named and goes again within it, and needs no handler.
    EndingsHeld held;
    bool written = data_synced && (!output.data_unnamed || name_fresh(output, directory));
    bool closed = output.data.close() && written;
    const char* from = output.new_file.name.c_str();
    const char* to = output.name.c_str();
    if (closed && output.way == OutputWay::REPLACED) {
      Replacement replaced = replace_opened_file(directory, from, to, opened);
      named = replaced == Replacement::DONE;
      if (replaced == Replacement::OTHERS_FILE_LEFT) new_file_left(output.new_file);
    } else if (closed) {
      named = move_to_free_name(directory, from, to);
    }
    if (named) new_file_named(output.new_file);
    if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  }
  output.target.close();
  bool synced = named && sync_directory(directory);
  output.directory.close();
  return synced;
}

// The whole conversion, without a name so far, is named and synced beside
// where it was made before the output itself is written, so that a power
// cut during that copy leaves the old output or the whole conversion on
// the disk; the name goes once the output is synced.
bool keep_conversion_named(OutputFile& output) {
  int directory = fd_of(output.conversion_directory);
  std::string name;
  if (fsync(fd_of(output.data)) != 0 || !name_under_fresh_name(fd_of(output.data), directory, name)) {
    return false;
  }
  arm_new_file(output.new_file, output.conversion_directory.handle, std::move(name));
  return sync_directory(directory);
}

// Copies the whole conversion over the output, if its name still leads
// to it: into a file no name leads to, the bytes would be lost. An ending
// signal waits for the copy to end, so the output is never left cut by one.
bool finish_in_place(OutputFile& output) {
  EndingsHeld held;
  int existing = fd_of(output.target);
  int temporary = fd_of(output.data);
  struct stat opened, found;
  if (fstat(existing, &opened) != 0) return false;
  if (fstatat(fd_of(output.directory), output.name.c_str(), &found, 0) != 0 ||
      !is_same_file(identity_of(found), identity_of(opened))) {
    return false;
  }
  if (output.data_unnamed && !keep_conversion_named(output)) {
    if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
    return false;
  }
  bool synced = copy_conversion_in_place(temporary, existing) && (fsync(existing) == 0 || errno == EINVAL);
  if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  if (!synced) return false;
  output.data.close();
  output.directory.close();
  return output.target.close() && synced;
}

}  // namespace

bool open_output_file(const char* name, FileHandle input, OutputFile& output) {
  PosixOutput system{name, static_cast<int>(input), output};
  OutputFacts facts;
  return run_output_plan(system, facts) == Refusal::NONE;
}

bool finish_output_file(OutputFile& output) {
  switch (output.way) {
    case OutputWay::AS_IT_IS:
      return output.data.close();
    case OutputWay::IN_PLACE:
      return finish_in_place(output);
    case OutputWay::CREATED_AT_NAME:
      // Made under its name at the open, it is written as in place (the temporary file may
      // have no name either); else its new file without a name takes the name now.
      return output.target.is_open() ? finish_in_place(output) : finish_unnamed_new_output(output);
    case OutputWay::CREATED:
    case OutputWay::REPLACED:
      break;
  }
  return finish_new_file(output);
}

void discard_output_file(OutputFile& output) {
  if (state_of(output.new_file) == NewFileState::ARMED) remove_new_file(output.new_file);
  output.data.close();
  output.data_unnamed = false;
  output.conversion_directory.close();
  output.target.close();
  output.target_read_only = false;
  output.directory.close();
}
