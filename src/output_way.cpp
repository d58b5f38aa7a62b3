#include "output_way.h"

// The list of rules, in order, each with the words in which the README,
// the manual page and HACKING.md state it (a test holds them to these).
// Every way keeps an existing output whole until the whole conversion is
// there, but AS_IT_IS: such an output holds nothing to keep.
OutputWay choose_output_way(const OutputFacts& facts) {
  // "devices, pipes and terminals": written as the bytes come
  if (facts.holds_no_data) return OutputWay::AS_IT_IS;
  // "an append-only directory": a new file there could never be renamed or removed
  if (facts.directory_removes_no_name) return OutputWay::IN_PLACE;
  if (!facts.exists) return OutputWay::CREATED;
  // "more than one hard link": the other names would keep the old bytes
  if (facts.more_than_one_link) return OutputWay::IN_PLACE;
  // "an access-control list of their own": the list would be lost
  if (facts.own_access_list) return OutputWay::IN_PLACE;
  // "seen through a FUSE view": the view's owner and mode would become the real file's
  if (facts.seen_through_view) return OutputWay::IN_PLACE;
  // "mounted over another": no rename replaces a mount
  if (facts.name_not_renamed_over) return OutputWay::IN_PLACE;
  // "a directory the tool may not write": no new file can be made there
  if (facts.directory_takes_no_new_file) return OutputWay::IN_PLACE;
  // "an owner, group, attribute or flag the tool may not give a new file": it would be lost
  if (facts.attributes_not_given) return OutputWay::IN_PLACE;
  return OutputWay::REPLACED;
}
