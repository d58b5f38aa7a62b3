// The steps of the output plan (output_plan.h) on Windows: each finds
// what the plan asks of the output named `path`, or makes the file it
// names, and keeps what it opens in `output` (or, for the existing file,
// in `existing` until the plan is done).
#ifndef DORVANEL_PLATFORM_OUTPUT_STEPS_WINDOWS_H_
#define DORVANEL_PLATFORM_OUTPUT_STEPS_WINDOWS_H_

#include <windows.h>

#include <string>

#include "output_plan.h"
#include "platform/output_file.h"

struct WindowsOutput {
  const char* path;
  OutputFile& output;
  std::wstring wide;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;  // the name's own: a link's, not its target's
  OwnedFile existing;
  BY_HANDLE_FILE_INFORMATION information = {};
  std::wstring replaced;  // the file a new one stands in for: the name, or a link's target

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
};

#endif  // DORVANEL_PLATFORM_OUTPUT_STEPS_WINDOWS_H_
