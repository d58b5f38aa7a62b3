/*
 * Moves a record between its states and keeps one pointer, `armed`, by which an ending finds the
 * file to remove. Each transition updates the pointer and the record's state together, and the
 * asserts check that both agree beforehand.
 */
#include "new_file.h"

#include <cassert>

#include "platform/ending.h"

namespace {

// The armed record, while one is: what every ending removes.
NewFile* volatile armed = nullptr;

void set_state(NewFile& file, NewFileState state) {
  file.state = static_cast<std::sig_atomic_t>(state);
}

}  // namespace

NewFileState state_of(const NewFile& file) { return static_cast<NewFileState>(file.state); }

void arm_new_file(NewFile& file, FileHandle directory, std::string name) {
  assert(state_of(file) == NewFileState::EMPTY && armed == nullptr);
  file.directory = directory;
  file.name = std::move(name);
  set_state(file, NewFileState::ARMED);
  // Published last, so whoever reads the pointer finds the directory, name and state already set.
  armed = &file;
}

void new_file_named(NewFile& file) {
  assert(state_of(file) == NewFileState::ARMED && armed == &file);
  armed = nullptr;
  set_state(file, NewFileState::NAMED);
}

void new_file_left(NewFile& file) {
  assert(state_of(file) == NewFileState::ARMED && armed == &file);
  armed = nullptr;
  set_state(file, NewFileState::LEFT);
}

void remove_new_file(NewFile& file) {
  assert(state_of(file) == NewFileState::ARMED || state_of(file) == NewFileState::EMPTY);
  // Covers the state check through to the reset, so no ending acts on the record halfway. An EMPTY
  // record passes through unchanged.
  EndingsHeld held;
  if (state_of(file) != NewFileState::ARMED) return;
  remove_file_in(file.directory, file.name.c_str());
  armed = nullptr;
  set_state(file, NewFileState::EMPTY);
}

bool new_file_is_armed() {
  NewFile* file = armed;
  return file != nullptr && state_of(*file) == NewFileState::ARMED;
}

void remove_armed_new_file_at_ending() {
  NewFile* file = armed;
  if (file != nullptr && state_of(*file) == NewFileState::ARMED) {
    remove_file_in(file->directory, file->name.c_str());
  }
}
