// How an output is written, and whether it is written at all, decided
// from what is known of its name and the file it leads to. Every decision
// is here: the way, a refusal and its reason, where the conversion goes
// first and when the output's name is taken. Each system only finds the
// facts (some only by trying, such as making a new file in the output's
// directory); the plan asks for the next one until it can decide.
//
//   FIND_OUTPUT ─► FIND_FILE_FACTS (an existing file) ─► FIND_PLACE ─┐
//        └─ a device or a pipe: READY (AS_IT_IS)                     │
//   ┌────────────────────────────────────────────────────────────────┘
//   ├─ CREATED    MAKE_NEW_FILE ─► READY
//   ├─ REPLACED   MAKE_NEW_FILE ─► GIVE_ATTRIBUTES ─► READY
//   │               │ no room or right       │ not all given
//   │               ▼                        ▼
//   └─ IN_PLACE   (DROP_NEW_FILE) ─► MAKE_TEMPORARY_BESIDE, else
//                 MAKE_TEMPORARY_ELSEWHERE ─► READY
//      CREATED_AT_NAME   MAKE_NEW_FILE (without a name) ─► READY, else
//                        MAKE_AT_NAME, then as IN_PLACE
//
// A refusal can follow any step: REFUSE, and nothing the run made is left.
// The steps run in run_output_plan, over a system's own type whose
// members answer them (see there).
#ifndef DORVANEL_OUTPUT_PLAN_H_
#define DORVANEL_OUTPUT_PLAN_H_

enum class OutputWay {
  CREATED,          // no file has the name: a new file beside it takes the free name at the end
  CREATED_AT_NAME,  // no file has the name, in a directory that lets no name go (append-
                    // only): a new file without a name takes it at the end where the
                    // system makes one; else the output is made under its name at the
                    // open, then written as IN_PLACE
  AS_IT_IS,         // a device, a pipe, a terminal: written as the bytes come
  REPLACED,         // a regular file: a new file beside it is exchanged with it at the end
  IN_PLACE,         // a file a new file cannot stand in for: the conversion goes to a temporary
                    // file first, and into the output only once it is whole
};

// Why an output is refused; NONE while it is not.
enum class Refusal {
  NONE,
  NOT_OPENED,       // the name could not be opened or looked at, or a call failed
  THE_INPUT,        // the input by any name or mount, one stored in the other, or standard output's file
  A_DISK,           // a block device, whatever name led to it
  READ_ONLY,        // a file without any write permission (or attribute)
  HELD,             // another holder's lock
  DANGLING_LINK,    // a new output's name is a symbolic link that leads nowhere
  NAME_CHANGED,     // the name no longer leads to the file opened
  NO_DIRECTORY,     // the output's directory cannot be had
  NO_NEW_FILE,      // a new output's file cannot be made
  VIEW_OF_INPUT,    // the output's directory is a view of the input's, the name the input's
  VIEW_NOT_PROBED,  // a view may show the input as the output, and nothing could show it does not
  NO_TEMPORARY,     // no temporary file for the conversion anywhere
  RUNNING_PROGRAM,  // a running program (open for reading only) that only in place could be written
};

// What is known of the output. Each fact is false until found true.
struct OutputFacts {
  // Found with the name.
  bool not_told = false;         // a call failed: nothing more can be known
  bool exists = false;           // a file has the name
  bool is_device_or_pipe = false;    // no regular file: a device, a pipe, a terminal
  bool is_disk = false;          // a block device
  bool is_input = false;         // the input, or stored in it or it in the output, or standard output's file
  bool read_only = false;        // no write permission at all (POSIX: even for root)
  bool running_program = false;  // a program running now: it can be replaced, never written into
  // Found of an existing file.
  bool held = false;                 // another holder has it locked
  bool more_than_one_link = false;   // more than one hard link (or its links cannot be counted)
  bool own_access_list = false;      // an access-control list of its own, or one that cannot be read
  bool seen_through_view = false;    // a FUSE view, whose owner and mode may be its own inventions
  bool held_against_deletion = false;  // (Windows) another program holds it sharing no deletion
  bool seen_in_a_view = false;       // it or the input is seen through a view (FUSE, an overlay),
                                     // which may show the one as the other
  // Found of the place of the name.
  bool dangling_link = false;              // the name is a symbolic link that leads nowhere
  bool name_changed = false;               // the name no longer leads to the file opened
  bool directory_not_found = false;        // its directory cannot be opened (a link's: resolved)
  bool mounted_over = false;               // a mount point, or a link a rename would not pass
  bool directory_is_append_only = false;  // an append-only directory: a new file there could not go
  // Found by trying.
  bool directory_takes_no_new_file = false;  // no right or no room for a new file in its directory
  bool new_file_not_made = false;            // a new file could not be made, for another reason
  bool view_of_input = false;                // a file made beside the output shows beside the input
  bool view_probed = false;                  // a file made beside the output showed whether it does
  bool view_not_probed = false;              // the conversion would go elsewhere, with a view
                                             // seen and not probed
  bool attributes_not_given = false;         // an owner, group, mode, attribute or flag it cannot be given
  bool no_temporary = false;                 // no temporary file could be made anywhere
};

// What the plan has had done so far.
struct OutputProgress {
  bool output_found = false;
  bool file_facts_found = false;
  bool place_found = false;
  bool new_file_tried = false;
  bool new_file_made = false;      // a new file beside the output is made and held
  bool attributes_tried = false;
  bool made_at_name = false;
  bool temporary_beside_tried = false;
  bool temporary_made = false;
};

enum class OutputStep {
  FIND_OUTPUT,               // open the name: exists, is_device_or_pipe, is_disk, is_input, read_only
  FIND_FILE_FACTS,           // of an existing file: read_only, held, links, access list, views
  FIND_PLACE,                // its directory and last name: links, mounts, an append-only directory
  MAKE_NEW_FILE,             // a new file beside the output: directory_takes_no_new_file,
                             // view_of_input, view_probed, is_input
  GIVE_ATTRIBUTES,           // the output's attributes onto the new file: attributes_not_given
  DROP_NEW_FILE,             // the new file cannot stand in for the output: removed
  MAKE_AT_NAME,              // a new output made under its own name: is_input
  MAKE_TEMPORARY_BESIDE,     // the conversion's temporary file beside the output: view_of_input,
                             // view_probed
  MAKE_TEMPORARY_ELSEWHERE,  // the temporary file in the temporary directory: no_temporary; not
                             // taken while a view is seen and not probed (view_not_probed)
  REFUSE,                    // the end: the output is refused, everything made is removed
  READY,                     // the end: the output is open, in the way choose_output_way gives
};

// The way the output is written, by the facts known so far.
[[nodiscard]] OutputWay choose_output_way(const OutputFacts& facts);

// Why the output is refused, by the facts known so far; NONE while it is not.
[[nodiscard]] Refusal refusal_of(const OutputFacts& facts);

// What becomes of an output at the finish, right before the new file
// takes its place, by what is found of it then (`now`: the links, the
// access list and whether its attributes as they are now were given to the
// new file): REPLACED, IN_PLACE (the whole conversion copied in), or,
// where it is refused now, nothing changes and the run fails.
[[nodiscard]] OutputWay way_at_the_finish(const OutputFacts& now);

// What to do next.
[[nodiscard]] OutputStep next_output_step(const OutputFacts& facts, const OutputProgress& done);

// Runs the plan over `system`, whose members take each step, record what
// they find in the facts and say whether they made what the step names:
//   void find_output(OutputFacts&);     void find_file_facts(OutputFacts&);
//   void find_place(OutputFacts&);      bool make_new_file(OutputWay, OutputFacts&);
//   void give_attributes(OutputFacts&); void drop_new_file();
//   bool make_at_name(OutputFacts&);    bool make_temporary_beside(OutputFacts&);
//   bool make_temporary_elsewhere(OutputFacts&);
//   void refuse(); void ready(OutputWay);
// (each system's output_file_*.cpp; a fake in output_plan_test.cpp). The
// refusal, or NONE once the output is ready.
template <typename System>
Refusal run_output_plan(System& system, OutputFacts& facts) {
  OutputProgress done;
  for (;;) {
    switch (next_output_step(facts, done)) {
      case OutputStep::FIND_OUTPUT:
        system.find_output(facts);
        done.output_found = true;
        break;
      case OutputStep::FIND_FILE_FACTS:
        system.find_file_facts(facts);
        done.file_facts_found = true;
        break;
      case OutputStep::FIND_PLACE:
        system.find_place(facts);
        done.place_found = true;
        break;
      case OutputStep::MAKE_NEW_FILE:
        done.new_file_tried = true;
        done.new_file_made = system.make_new_file(choose_output_way(facts), facts);
        // Only a way that still wants it (not a new output made under its
        // name at once, not one written in place after all) fails without it.
        if (!done.new_file_made && !facts.directory_takes_no_new_file &&
            (choose_output_way(facts) == OutputWay::CREATED || choose_output_way(facts) == OutputWay::REPLACED)) {
          facts.new_file_not_made = true;
        }
        break;
      case OutputStep::GIVE_ATTRIBUTES:
        system.give_attributes(facts);
        done.attributes_tried = true;
        break;
      case OutputStep::DROP_NEW_FILE:
        system.drop_new_file();
        done.new_file_made = false;
        break;
      case OutputStep::MAKE_AT_NAME:
        done.made_at_name = system.make_at_name(facts);
        if (!done.made_at_name) facts.not_told = true;
        break;
      case OutputStep::MAKE_TEMPORARY_BESIDE:
        done.temporary_made = system.make_temporary_beside(facts);
        done.temporary_beside_tried = true;
        break;
      case OutputStep::MAKE_TEMPORARY_ELSEWHERE:
        // Only a file made beside the output shows whether a view hides the input under its name.
        facts.view_not_probed = facts.seen_in_a_view && !facts.view_probed;
        if (facts.view_not_probed) break;
        done.temporary_made = system.make_temporary_elsewhere(facts);
        if (!done.temporary_made) facts.no_temporary = true;
        break;
      case OutputStep::REFUSE:
        system.refuse();
        return refusal_of(facts);
      case OutputStep::READY:
        system.ready(choose_output_way(facts));
        return Refusal::NONE;
    }
  }
}

#endif  // DORVANEL_OUTPUT_PLAN_H_
