#include "output_plan.h"

// The list of rules, in order, each with the words in which the README,
// the manual page and HACKING.md state it (a test holds them to these).
// Every way keeps an existing output whole until the whole conversion is
// there, but AS_IT_IS: such an output holds nothing to keep.
OutputWay choose_output_way(const OutputFacts& facts) {
  // "devices, pipes and terminals": written as the bytes come
  if (facts.is_device_or_pipe) return OutputWay::AS_IT_IS;
  // "an append-only directory": a new file there could never be renamed or removed
  if (facts.directory_is_append_only) return facts.exists ? OutputWay::IN_PLACE : OutputWay::CREATED_AT_NAME;
  if (!facts.exists) return OutputWay::CREATED;
  // "more than one hard link": the other names would keep the old bytes
  if (facts.more_than_one_link) return OutputWay::IN_PLACE;
  // "an access-control list of their own": the list would be lost
  if (facts.own_access_list) return OutputWay::IN_PLACE;
  // "seen through a FUSE view": the view's owner and mode would become the real file's
  if (facts.seen_through_view) return OutputWay::IN_PLACE;
  // "mounted over another": no rename replaces a mount
  if (facts.mounted_over) return OutputWay::IN_PLACE;
  // Another program holds it and lets no one delete it: no move could replace it.
  if (facts.held_against_deletion) return OutputWay::IN_PLACE;
  // "a directory the tool may not write": no new file can be made there
  if (facts.directory_takes_no_new_file) return OutputWay::IN_PLACE;
  // "an owner, group, attribute or flag the tool may not give a new file": it would be lost
  if (facts.attributes_not_given) return OutputWay::IN_PLACE;
  return OutputWay::REPLACED;
}

// Nothing of a refused output changes, and nothing the run made is left.
Refusal refusal_of(const OutputFacts& facts) {
  if (facts.not_told) return Refusal::NOT_OPENED;
  // Never both read and written, whatever names and mounts lead to the file.
  if (facts.is_input) return Refusal::THE_INPUT;
  // A disk is never an output, even where a name completed from the input's leads to one.
  if (facts.is_disk) return Refusal::A_DISK;
  if (facts.read_only) return Refusal::READ_ONLY;
  if (facts.held) return Refusal::HELD;
  // As creating the file through the link would be.
  if (facts.dangling_link) return Refusal::DANGLING_LINK;
  // Another program put a file under the name meanwhile: it is not the one checked.
  if (facts.name_changed) return Refusal::NAME_CHANGED;
  // Without its directory, nothing could check at the end that the name still leads to the file.
  if (facts.directory_not_found) return Refusal::NO_DIRECTORY;
  // A new output has no file to be written in place of.
  if (facts.new_file_not_made || (!facts.exists && facts.directory_takes_no_new_file)) {
    return Refusal::NO_NEW_FILE;
  }
  // A union view of the input's own directory: the output would be the
  // input. Not so for a new output, whose name is free in its directory:
  // the input a view shows under it is stored in another branch.
  if (facts.view_of_input && facts.exists) return Refusal::VIEW_OF_INPUT;
  // Never written in place unprobed: the output may be the input.
  if (facts.view_not_probed) return Refusal::VIEW_NOT_PROBED;
  if (facts.no_temporary) return Refusal::NO_TEMPORARY;
  // Nothing may write into a running program: only a new file can stand in for it.
  if (facts.running_program && facts.exists && choose_output_way(facts) == OutputWay::IN_PLACE) {
    return Refusal::RUNNING_PROGRAM;
  }
  return Refusal::NONE;
}

// Changes made to the output during the run are kept: a link or an access
// list it gained means in place, as it would have at the open.
OutputWay way_at_the_finish(const OutputFacts& now) { return choose_output_way(now); }

namespace {

// The temporary file goes beside the output where its directory takes a
// file that can be removed again (it also shows there whether that
// directory is a view of the input's).
bool temporary_fits_beside(const OutputFacts& facts) {
  return !facts.directory_is_append_only && !facts.directory_takes_no_new_file;
}

}  // namespace

OutputStep next_output_step(const OutputFacts& facts, const OutputProgress& done) {
  if (!done.output_found) return OutputStep::FIND_OUTPUT;
  if (refusal_of(facts) != Refusal::NONE) return OutputStep::REFUSE;
  if (choose_output_way(facts) == OutputWay::AS_IT_IS) return OutputStep::READY;
  if (facts.exists && !done.file_facts_found) return OutputStep::FIND_FILE_FACTS;
  if (!done.place_found) return OutputStep::FIND_PLACE;
  switch (choose_output_way(facts)) {
    case OutputWay::AS_IT_IS:
      return OutputStep::READY;
    case OutputWay::CREATED:
      return done.new_file_made ? OutputStep::READY : OutputStep::MAKE_NEW_FILE;
    case OutputWay::REPLACED:
      if (!done.new_file_made) return OutputStep::MAKE_NEW_FILE;
      return done.attributes_tried ? OutputStep::READY : OutputStep::GIVE_ATTRIBUTES;
    case OutputWay::CREATED_AT_NAME:
      // A file without a name can take the name at the end; a named new
      // file never could, so without one the name is taken at the open.
      if (done.new_file_made) return OutputStep::READY;
      if (!done.new_file_tried) return OutputStep::MAKE_NEW_FILE;
      if (!done.made_at_name) return OutputStep::MAKE_AT_NAME;
      break;
    case OutputWay::IN_PLACE:
      break;
  }
  // Written in place: a new file made before the facts said so goes first.
  if (done.new_file_made && choose_output_way(facts) == OutputWay::IN_PLACE) return OutputStep::DROP_NEW_FILE;
  if (done.temporary_made) return OutputStep::READY;
  if (!done.temporary_beside_tried && temporary_fits_beside(facts)) return OutputStep::MAKE_TEMPORARY_BESIDE;
  return OutputStep::MAKE_TEMPORARY_ELSEWHERE;
}
