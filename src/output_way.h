// How an output is written, chosen from what is known of the file that
// has its name. The rules are in one place, choose_output_way; each
// system finds the facts (some only by trying, such as making a new file
// in the output's directory) and asks again as it learns more.
#ifndef DORVANEL_OUTPUT_WAY_H_
#define DORVANEL_OUTPUT_WAY_H_

enum class OutputWay {
  CREATED,   // no file has the name: a new file beside it takes the free name at the end
  AS_IT_IS,  // a device, a pipe, a terminal: written as it comes
  REPLACED,  // a regular file: a new file beside it is renamed over it at the end
  IN_PLACE,  // a file a new file cannot stand in for: the conversion goes to a temporary
             // file first, and into the output only once it is whole
};

// What is known of the output. Each fact is false until found true.
struct OutputFacts {
  bool exists = false;                       // a file has the name
  bool holds_no_data = false;                // no regular file: a device, a pipe, a terminal
  bool directory_removes_no_name = false;    // an append-only directory: a new file there could not go
  bool more_than_one_link = false;           // more than one hard link (or its links cannot be counted)
  bool own_access_list = false;              // an access-control list of its own, or one that cannot be read
  bool seen_through_view = false;            // a FUSE view, whose owner and mode may be its own inventions
  bool name_not_renamed_over = false;        // a mount point or a link the rename would not pass
  bool directory_takes_no_new_file = false;  // the tool may not write in its directory
  bool attributes_not_given = false;         // an owner, group, mode, attribute or flag the new file cannot be given
};

// The way the output is written, by the facts known so far.
[[nodiscard]] OutputWay choose_output_way(const OutputFacts& facts);

#endif  // DORVANEL_OUTPUT_WAY_H_
