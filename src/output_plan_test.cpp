/*
 * Checks the plan's decisions on hand-built facts, then runs the whole plan over a fake system
 * that scripts what each step finds. The first three tests are tables: each row sets a few facts
 * by name and states the way or refusal they must give. The last lets run_output_plan drive the
 * fake, whose members note their step in a string, change the facts through a scripted function
 * and answer whether the file was made. The plan picks its next step from those changes, so the
 * finished string shows the route taken, and it is compared along with the returned refusal.
 */
#include "output_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows with one fact show what that fact decides; rows with two, or with `exists` left out, show
// which rule comes first.
TEST(ChooseOutputWay, FollowsTheRulesInOrder) {
  struct Case {
    const char* what;
    // Facts are named in the order OutputFacts declares them, as designated initializers require;
    // those left out keep their default, false.
    OutputFacts facts;
    OutputWay way;
  };
  // A device with two links stays AS_IT_IS because the device rule is asked before the link rule.
  // The append-only rule comes before the test for a missing file, so the same directory gives
  // IN_PLACE with `exists` and CREATED_AT_NAME without it. Attributes that cannot be given do not
  // matter to a new output: `!exists` has already returned CREATED.
  const Case cases[] = {
      {"no file", {}, OutputWay::CREATED},
      {"a regular file", {.exists = true}, OutputWay::REPLACED},
      {"a device", {.exists = true, .is_device_or_pipe = true}, OutputWay::AS_IT_IS},
      {"a device, whatever else", {.exists = true, .is_device_or_pipe = true, .more_than_one_link = true},
       OutputWay::AS_IT_IS},
      {"two links", {.exists = true, .more_than_one_link = true}, OutputWay::IN_PLACE},
      {"an access list", {.exists = true, .own_access_list = true}, OutputWay::IN_PLACE},
      {"through a view", {.exists = true, .seen_through_view = true}, OutputWay::IN_PLACE},
      {"held against deletion", {.exists = true, .held_against_deletion = true}, OutputWay::IN_PLACE},
      {"in an append-only directory", {.exists = true, .directory_is_append_only = true},
       OutputWay::IN_PLACE},
      {"new, in an append-only directory", {.directory_is_append_only = true}, OutputWay::CREATED_AT_NAME},
      {"a mount point", {.exists = true, .mounted_over = true}, OutputWay::IN_PLACE},
      {"a closed directory", {.exists = true, .directory_takes_no_new_file = true}, OutputWay::IN_PLACE},
      {"another owner", {.exists = true, .attributes_not_given = true}, OutputWay::IN_PLACE},
      {"no file has the name, whatever it could not be given", {.attributes_not_given = true},
       OutputWay::CREATED},
  };
  // EXPECT_EQ lets the loop go on after a failed row, and `what` tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(choose_output_way(c.facts), c.way) << c.what;
}

// The order of the checks is part of the result: a failed call hides that the file is the input,
// and being the input hides that it is a disk.
TEST(RefusalOf, NamesTheFirstReasonToRefuse) {
  struct Case {
    const char* what;
    OutputFacts facts;
    Refusal refusal;
  };
  // Several facts refuse one kind of output and not the other. With directory_takes_no_new_file a
  // new output has nowhere to go (NO_NEW_FILE), while an existing one can still be written in
  // place (NONE). With view_of_input it is the existing output that is refused. A running program
  // depends on the way: alone it is REPLACED and passes, but a second link makes it IN_PLACE and
  // so RUNNING_PROGRAM.
  const Case cases[] = {
      {"nothing against it", {.exists = true}, Refusal::NONE},
      {"a failed call", {.not_told = true, .is_input = true}, Refusal::NOT_OPENED},
      {"the input", {.exists = true, .is_disk = true, .is_input = true}, Refusal::THE_INPUT},
      {"a disk", {.exists = true, .is_device_or_pipe = true, .is_disk = true}, Refusal::A_DISK},
      {"read-only", {.exists = true, .read_only = true}, Refusal::READ_ONLY},
      {"locked by another", {.exists = true, .held = true}, Refusal::HELD},
      {"a dangling link", {.dangling_link = true}, Refusal::DANGLING_LINK},
      {"a name changed", {.exists = true, .name_changed = true}, Refusal::NAME_CHANGED},
      {"a new output's directory lost", {.directory_not_found = true}, Refusal::NO_DIRECTORY},
      {"an existing output's directory lost", {.exists = true, .directory_not_found = true},
       Refusal::NO_DIRECTORY},
      {"a new output, no room", {.directory_takes_no_new_file = true}, Refusal::NO_NEW_FILE},
      {"an existing output, no room", {.exists = true, .directory_takes_no_new_file = true}, Refusal::NONE},
      {"a new file refused for another reason", {.exists = true, .new_file_not_made = true},
       Refusal::NO_NEW_FILE},
      {"a view of the input's directory", {.exists = true, .view_of_input = true}, Refusal::VIEW_OF_INPUT},
      {"a view not probed", {.exists = true, .view_not_probed = true}, Refusal::VIEW_NOT_PROBED},
      {"no temporary file", {.exists = true, .no_temporary = true}, Refusal::NO_TEMPORARY},
      {"a new output whose name a view shows beside the input", {.view_of_input = true}, Refusal::NONE},
      {"a running program, replaced", {.exists = true, .running_program = true}, Refusal::NONE},
      {"a running program only in place could write",
       {.exists = true, .running_program = true, .more_than_one_link = true}, Refusal::RUNNING_PROGRAM},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of(c.facts), c.refusal) << c.what;
}

// What is found of a replaced output right before the exchange decides it again.
TEST(WayAtTheFinish, ChangesMadeMeanwhileDecideAgain) {
  // Holds both answers, because way_at_the_finish gives a way even for an output that is refused.
  struct Case {
    const char* what;
    OutputFacts now;
    OutputWay way;
    Refusal refusal;
  };
  // The first row has no fact against replacing, so the new file is still exchanged with the
  // output. Each later row adds a fact that turns REPLACED into IN_PLACE, and in the last one that
  // change alone brings the refusal: a running program may be replaced but not written into.
  const Case cases[] = {
      {"unchanged, or its attributes given again", {.exists = true}, OutputWay::REPLACED, Refusal::NONE},
      {"a hard link made meanwhile", {.exists = true, .more_than_one_link = true}, OutputWay::IN_PLACE,
       Refusal::NONE},
      {"an access list given meanwhile", {.exists = true, .own_access_list = true}, OutputWay::IN_PLACE,
       Refusal::NONE},
      {"attributes the new file cannot be given now", {.exists = true, .attributes_not_given = true},
       OutputWay::IN_PLACE, Refusal::NONE},
      {"a running program linked meanwhile",
       {.exists = true, .running_program = true, .more_than_one_link = true}, OutputWay::IN_PLACE,
       Refusal::RUNNING_PROGRAM},
  };
  for (const Case& c : cases) {
    // Both functions get the same facts, since neither answer can be derived from the other.
    EXPECT_EQ(way_at_the_finish(c.now), c.way) << c.what;
    EXPECT_EQ(refusal_of(c.now), c.refusal) << c.what;
  }
}

using Finding = void (*)(OutputFacts&);
// The default for every finding below: it leaves the facts alone, so the members can call their
// function without testing for null.
void nothing_found(OutputFacts&) {}

// A system whose answers each case sets: what each step finds, and which
// of the files it makes it can make. It writes down the steps it is asked for.
struct FakeSystem {
  // These are plain function pointers, so a lambda in a row must capture nothing. The struct has
  // to stay an aggregate, without constructors or private members, for the rows to set its fields
  // by name and in this order.
  Finding with_output = nothing_found;
  Finding of_file = nothing_found;
  Finding of_place = nothing_found;
  Finding by_new_file = nothing_found;  // what making the new file (or failing to) shows
  Finding by_attributes = nothing_found;
  Finding by_temporary_beside = nothing_found;
  // What make_new_file answers, apart from what by_new_file finds; a row for a full or closed
  // directory sets both. With this false and no fact that explains it, the plan sets
  // new_file_not_made for a CREATED or REPLACED way, and the output is refused with NO_NEW_FILE.
  bool new_file_made = true;
  // When false, the plan sets not_told, so the refusal is NOT_OPENED.
  bool at_name_made = true;
  // When false, the plan turns to a temporary file elsewhere, unless a view was seen and not
  // probed.
  bool temporary_beside_made = true;
  // When false, no place is left to try: the plan sets no_temporary and refuses.
  bool temporary_elsewhere_made = true;
  // The names of the steps in the order asked, ending in REFUSE or the name of a way, in capitals.
  std::string steps;

  // A space goes before each name but the first, so "find-output" and then "place" give
  // "find-output place", with nothing to trim before the comparison.
  void step(const char* name) { steps += steps.empty() ? name : std::string(" ") + name; }
  // The comma operator runs left to right: the step is noted first, then the facts change.
  void find_output(OutputFacts& facts) { step("find-output"), with_output(facts); }
  void find_file_facts(OutputFacts& facts) { step("file-facts"), of_file(facts); }
  void find_place(OutputFacts& facts) { step("place"), of_place(facts); }
  // Notes the way as it was when the plan asked, before the finding can change it. A row can
  // therefore show new-file(created) and still end in CREATED_AT_NAME, once making the file has
  // shown an append-only directory.
  bool make_new_file(OutputWay way, OutputFacts& facts) {
    // The last branch stands for REPLACED: the plan asks for a new file in no way but these three.
    step(way == OutputWay::CREATED           ? "new-file(created)"
         : way == OutputWay::CREATED_AT_NAME ? "new-file(created-at-name)"
                                             : "new-file(replaced)");
    by_new_file(facts);
    return new_file_made;
  }
  void give_attributes(OutputFacts& facts) { step("attributes"), by_attributes(facts); }
  void drop_new_file() { step("drop"); }
  // The value returned is the one after the comma. `exists` stays false here, so the way is still
  // CREATED_AT_NAME when the temporary file is ready.
  bool make_at_name(OutputFacts&) { return step("at-name"), at_name_made; }
  // The finding runs even when the answer is false, so a row can script a failed attempt that
  // still showed something.
  bool make_temporary_beside(OutputFacts& facts) {
    step("temporary-beside");
    by_temporary_beside(facts);
    return temporary_beside_made;
  }
  // Not called while a view is seen and not probed: the plan sets view_not_probed first, and the
  // string goes straight to REFUSE.
  bool make_temporary_elsewhere(OutputFacts&) { return step("temporary-elsewhere"), temporary_elsewhere_made; }
  void refuse() { step("REFUSE"); }
  void ready(OutputWay way) {
    // Indexed by the value of OutputWay, from CREATED at 0 to IN_PLACE at 4, so the names must
    // keep that enum's order and grow with it.
    static const char* const NAMES[] = {"CREATED", "CREATED_AT_NAME", "AS_IT_IS", "REPLACED", "IN_PLACE"};
    step(NAMES[static_cast<int>(way)]);
  }
};

// Shared by the rows for an existing file. Setting `exists` is what makes the plan ask for the
// file's facts before its place.
void a_regular_file(OutputFacts& facts) { facts.exists = true; }

// One run of the plan: the scripted system, the exact string of steps it must leave and the
// refusal returned. Rows that end with the output ready leave the refusal out.
struct PlanCase {
  const char* what;
  FakeSystem system;
  const char* steps;
  Refusal refusal = Refusal::NONE;
};

// Every rule, in the order in which it applies, and what each failure
// part-way leaves to be done.
TEST(RunOutputPlan, TakesTheStepsTheFactsCallFor) {
  // Take the new file that cannot be given the attributes. The facts first say REPLACED, so the
  // new file is made and the attributes are tried. That sets attributes_not_given, the way becomes
  // IN_PLACE with a new file still held, and the plan asks for "drop", then "temporary-beside". In
  // the row probed beside and then elsewhere, directory_takes_no_new_file is set as well, so the
  // temporary skips the output's directory, and view_probed lets it go elsewhere.
  PlanCase cases[] = {
      {"a new output", {}, "find-output place new-file(created) CREATED"},
      {"a new output that is the input (made, then seen to be)",
       {.by_new_file = [](OutputFacts& f) { f.is_input = true; }},
       "find-output place new-file(created) REFUSE", Refusal::THE_INPUT},
      {"a new output made in a view of the input's directory (its name free there: another file)",
       {.by_new_file = [](OutputFacts& f) { f.view_of_input = true; }},
       "find-output place new-file(created) CREATED"},
      {"a running program: replaced", {.with_output = [](OutputFacts& f) { f.exists = f.running_program = true; }},
       "find-output file-facts place new-file(replaced) attributes REPLACED"},
      {"a running program that only in place could be written",
       {.with_output = [](OutputFacts& f) { f.exists = f.running_program = true; },
        .of_file = [](OutputFacts& f) { f.more_than_one_link = true; }},
       "find-output file-facts REFUSE", Refusal::RUNNING_PROGRAM},
      {"a new output where no new file can be made",
       {.by_new_file = [](OutputFacts& f) { f.directory_takes_no_new_file = true; }, .new_file_made = false},
       "find-output place new-file(created) REFUSE", Refusal::NO_NEW_FILE},
      {"a new output whose directory cannot be had",
       {.of_place = [](OutputFacts& f) { f.directory_not_found = true; }}, "find-output place REFUSE",
       Refusal::NO_DIRECTORY},
      {"a new output under a dangling link", {.of_place = [](OutputFacts& f) { f.dangling_link = true; }},
       "find-output place REFUSE", Refusal::DANGLING_LINK},
      {"a new output in an append-only directory: a file without a name takes the name at the end",
       {.of_place = [](OutputFacts& f) { f.directory_is_append_only = true; }},
       "find-output place new-file(created-at-name) CREATED_AT_NAME"},
      {"a new output in an append-only directory where no file without a name can be made",
       {.of_place = [](OutputFacts& f) { f.directory_is_append_only = true; }, .new_file_made = false},
       "find-output place new-file(created-at-name) at-name temporary-elsewhere CREATED_AT_NAME"},
      {"a new output made at its name that is the input",
       {.of_place = [](OutputFacts& f) { f.directory_is_append_only = true; f.is_input = true; }},
       "find-output place REFUSE", Refusal::THE_INPUT},
      {"a new output that cannot be made at its name",
       {.of_place = [](OutputFacts& f) { f.directory_is_append_only = true; },
        .new_file_made = false,
        .at_name_made = false},
       "find-output place new-file(created-at-name) at-name REFUSE", Refusal::NOT_OPENED},
      {"a name that cannot be opened", {.with_output = [](OutputFacts& f) { f.not_told = true; }},
       "find-output REFUSE", Refusal::NOT_OPENED},
      {"the input", {.with_output = [](OutputFacts& f) { f.exists = f.is_input = true; }},
       "find-output REFUSE", Refusal::THE_INPUT},
      {"a device", {.with_output = [](OutputFacts& f) { f.exists = f.is_device_or_pipe = true; }},
       "find-output AS_IT_IS"},
      {"a disk", {.with_output = [](OutputFacts& f) { f.exists = f.is_device_or_pipe = f.is_disk = true; }},
       "find-output REFUSE", Refusal::A_DISK},
      {"a regular file", {.with_output = a_regular_file},
       "find-output file-facts place new-file(replaced) attributes REPLACED"},
      {"a read-only file", {.with_output = a_regular_file, .of_file = [](OutputFacts& f) { f.read_only = true; }},
       "find-output file-facts REFUSE", Refusal::READ_ONLY},
      {"a file locked by another", {.with_output = a_regular_file, .of_file = [](OutputFacts& f) { f.held = true; }},
       "find-output file-facts REFUSE", Refusal::HELD},
      {"a file put under the name meanwhile",
       {.with_output = a_regular_file, .of_place = [](OutputFacts& f) { f.name_changed = true; }},
       "find-output file-facts place REFUSE", Refusal::NAME_CHANGED},
      {"a hard-linked file",
       {.with_output = a_regular_file, .of_file = [](OutputFacts& f) { f.more_than_one_link = true; }},
       "find-output file-facts place temporary-beside IN_PLACE"},
      {"a file with an access list",
       {.with_output = a_regular_file, .of_file = [](OutputFacts& f) { f.own_access_list = true; }},
       "find-output file-facts place temporary-beside IN_PLACE"},
      {"a file seen through a view",
       {.with_output = a_regular_file, .of_file = [](OutputFacts& f) { f.seen_through_view = true; }},
       "find-output file-facts place temporary-beside IN_PLACE"},
      {"a mount point",
       {.with_output = a_regular_file, .of_place = [](OutputFacts& f) { f.mounted_over = true; }},
       "find-output file-facts place temporary-beside IN_PLACE"},
      {"a file in an append-only directory",
       {.with_output = a_regular_file, .of_place = [](OutputFacts& f) { f.directory_is_append_only = true; }},
       "find-output file-facts place temporary-elsewhere IN_PLACE"},
      {"a file whose directory cannot be had (no name check at the end could be made)",
       {.with_output = a_regular_file, .of_place = [](OutputFacts& f) { f.directory_not_found = true; }},
       "find-output file-facts place REFUSE", Refusal::NO_DIRECTORY},
      {"a file in a directory that takes no new file",
       {.with_output = a_regular_file,
        .by_new_file = [](OutputFacts& f) { f.directory_takes_no_new_file = true; },
        .new_file_made = false},
       "find-output file-facts place new-file(replaced) temporary-elsewhere IN_PLACE"},
      {"a new file that showed the directory lets no name go (a view of an append-only one): in place",
       {.with_output = a_regular_file,
        .by_new_file = [](OutputFacts& f) { f.directory_is_append_only = f.view_probed = true; },
        .new_file_made = false},
       "find-output file-facts place new-file(replaced) temporary-elsewhere IN_PLACE"},
      {"a new output where a file made beside it showed the same: made at its name",
       {.by_new_file = [](OutputFacts& f) { f.directory_is_append_only = f.view_probed = true; },
        .new_file_made = false},
       "find-output place new-file(created) at-name temporary-elsewhere CREATED_AT_NAME"},
      {"a new file refused for another reason",
       {.with_output = a_regular_file, .new_file_made = false}, "find-output file-facts place new-file(replaced) REFUSE",
       Refusal::NO_NEW_FILE},
      {"a replacement made in a view of the input's directory",
       {.with_output = a_regular_file, .by_new_file = [](OutputFacts& f) { f.view_of_input = true; }},
       "find-output file-facts place new-file(replaced) REFUSE", Refusal::VIEW_OF_INPUT},
      {"a new file that cannot be given the attributes: removed, then in place",
       {.with_output = a_regular_file, .by_attributes = [](OutputFacts& f) { f.attributes_not_given = true; }},
       "find-output file-facts place new-file(replaced) attributes drop temporary-beside IN_PLACE"},
      {"access entries the new file did not get (Windows): removed, then in place",
       {.with_output = a_regular_file, .by_attributes = [](OutputFacts& f) { f.own_access_list = true; }},
       "find-output file-facts place new-file(replaced) attributes drop temporary-beside IN_PLACE"},
      {"no temporary file beside it: elsewhere",
       {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.more_than_one_link = true; },
        .temporary_beside_made = false},
       "find-output file-facts place temporary-beside temporary-elsewhere IN_PLACE"},
      {"the temporary file shows the directory is a view of the input's",
       {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.more_than_one_link = true; },
        .by_temporary_beside = [](OutputFacts& f) { f.view_of_input = true; }},
       "find-output file-facts place temporary-beside REFUSE", Refusal::VIEW_OF_INPUT},
      {"a view, no file beside it: nothing shows it is not the input",
       {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.seen_through_view = f.seen_in_a_view = true; },
        .temporary_beside_made = false},
       "find-output file-facts place temporary-beside REFUSE", Refusal::VIEW_NOT_PROBED},
      {"a view where no new file can be made", {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.seen_in_a_view = true; },
        .by_new_file = [](OutputFacts& f) { f.directory_takes_no_new_file = true; },
        .new_file_made = false},
       "find-output file-facts place new-file(replaced) REFUSE", Refusal::VIEW_NOT_PROBED},
      {"a view probed beside it, then elsewhere", {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.seen_in_a_view = true; },
        .by_new_file = [](OutputFacts& f) { f.view_probed = true; },
        .by_attributes = [](OutputFacts& f) { f.attributes_not_given = true; f.directory_takes_no_new_file = true; }},
       "find-output file-facts place new-file(replaced) attributes drop temporary-elsewhere IN_PLACE"},
      {"no temporary file anywhere",
       {.with_output = a_regular_file,
        .of_file = [](OutputFacts& f) { f.more_than_one_link = true; },
        .temporary_beside_made = false,
        .temporary_elsewhere_made = false},
       "find-output file-facts place temporary-beside temporary-elsewhere REFUSE", Refusal::NO_TEMPORARY},
  };
  // Taken by non-const reference, because the run writes its steps into the row's own system.
  for (PlanCase& c : cases) {
    // New for each row: the plan adds to the facts as it goes, and one row's findings must not
    // reach the next.
    OutputFacts facts;
    EXPECT_EQ(run_output_plan(c.system, facts), c.refusal) << c.what;
    // Compared after the run has filled the string. Equality of the whole text catches a step that
    // is missing, extra or out of order, even where the refusal is right.
    EXPECT_EQ(c.system.steps, c.steps) << c.what;
  }
}

}  // namespace
