/*
 * Runs choose_output_way on a table of facts and expected ways, and reports each mismatch under
 * the words of its row.
 */
#include "output_way.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseOutputWay, FollowsTheRulesInOrder) {
  struct Case {
    const char* what;
    OutputFacts facts;
    OutputWay way;
  };
  // Facts a row leaves out stay false, and those it names must follow the field order of
  // OutputFacts. Rows without exists pin the order of the rules: directory_removes_no_name alone
  // gives IN_PLACE, being tested before !exists, while attributes_not_given alone stops at !exists
  // and gives CREATED.
  const Case cases[] = {
      {"no file", {}, OutputWay::CREATED},
      {"a regular file", {.exists = true}, OutputWay::REPLACED},
      {"a device", {.exists = true, .holds_no_data = true}, OutputWay::AS_IT_IS},
      {"a device, whatever else", {.exists = true, .holds_no_data = true, .more_than_one_link = true},
       OutputWay::AS_IT_IS},
      {"two links", {.exists = true, .more_than_one_link = true}, OutputWay::IN_PLACE},
      {"an access list", {.exists = true, .own_access_list = true}, OutputWay::IN_PLACE},
      {"through a view", {.exists = true, .seen_through_view = true}, OutputWay::IN_PLACE},
      {"in an append-only directory", {.exists = true, .directory_removes_no_name = true},
       OutputWay::IN_PLACE},
      {"new, in an append-only directory", {.directory_removes_no_name = true}, OutputWay::IN_PLACE},
      {"a mount point", {.exists = true, .name_not_renamed_over = true}, OutputWay::IN_PLACE},
      {"a closed directory", {.exists = true, .directory_takes_no_new_file = true}, OutputWay::IN_PLACE},
      {"another owner", {.exists = true, .attributes_not_given = true}, OutputWay::IN_PLACE},
      {"no file has the name, whatever it could not be given", {.attributes_not_given = true},
       OutputWay::CREATED},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing row.
  for (const Case& c : cases) EXPECT_EQ(choose_output_way(c.facts), c.way) << c.what;
}

}  // namespace
