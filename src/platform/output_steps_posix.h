// The steps of the output plan (output_plan.h) on POSIX: each finds what
// the plan asks of the output named `path`, or makes the file it names,
// and keeps what it opens in `output` (or, for the existing file, in
// `existing` until the plan is done).
#ifndef DORVANEL_PLATFORM_OUTPUT_STEPS_POSIX_H_
#define DORVANEL_PLATFORM_OUTPUT_STEPS_POSIX_H_

#include <sys/stat.h>

#include "output_plan.h"
#include "platform/output_file.h"
#include "platform/views_posix.h"

struct PosixOutput {
  const char* path;
  int input;
  OutputFile& output;
  struct stat input_status = {};
  struct stat status = {};  // the existing output's
  OwnedFile existing;
  bool existing_read_only = false;  // opened for reading only: a running program
  // The file systems each open file is seen through, asked once: they
  // stay what they are while it is open.
  bool input_through_view = true;
  SeenThrough existing_seen;
  bool directory_through_view = true;

  // The answers run_output_plan asks for.
  void find_output(OutputFacts& facts);
  void find_file_facts(OutputFacts& facts);
  void find_place(OutputFacts& facts);
  bool make_new_file(OutputWay way, OutputFacts& facts);
  void give_attributes(OutputFacts& facts);
  void drop_new_file();
  bool make_at_name(OutputFacts& facts);
  bool make_temporary_beside(OutputFacts& facts);
  bool make_temporary_elsewhere(OutputFacts& facts);
  void refuse();
  void ready(OutputWay way);

  // Parts of find_place.
  bool find_name_of_existing(const struct stat& directory_status, OutputFacts& facts);
  bool find_free_name(const struct stat& directory_status, OutputFacts& facts);
  int directory() const;
  bool make_unnamed_temporary();
  bool probe_beside(OutputFacts& facts);
};

#endif  // DORVANEL_PLATFORM_OUTPUT_STEPS_POSIX_H_
