#include "output_way.h"

// The list of rules, in order. Every way keeps an existing output whole
// until the whole conversion is there, but AS_IT_IS: a device or a pipe
// holds nothing to keep. IN_PLACE is for a file that a new file could not
// stand in for without losing something it has.
OutputWay choose_output_way(const OutputFacts& facts) {
  if (facts.holds_no_data) return OutputWay::AS_IT_IS;                    // nothing to keep
  if (facts.directory_removes_no_name) return OutputWay::IN_PLACE;        // a new file there could never go
  if (!facts.exists) return OutputWay::CREATED;                           // nothing to keep either
  if (facts.more_than_one_link) return OutputWay::IN_PLACE;               // the other names would keep the old bytes
  if (facts.own_access_list) return OutputWay::IN_PLACE;                  // the list would be lost
  if (facts.seen_through_view) return OutputWay::IN_PLACE;                // the view's owner and mode would become real
  if (facts.name_not_renamed_over) return OutputWay::IN_PLACE;            // the rename would fail at the end
  if (facts.directory_takes_no_new_file) return OutputWay::IN_PLACE;      // no new file can be made
  if (facts.attributes_not_given) return OutputWay::IN_PLACE;             // the file would change hands, mode or attributes
  return OutputWay::REPLACED;
}
