#include "messages.h"

#include "platform/console.h"
#include "platform/file_system.h"

namespace {

// Ends the run after a failure: an output not yet finished never takes
// its name, so an existing one stays as it was.
[[noreturn]] void end_failed_run() {
  discard_unfinished_output();
  end_process(EXIT_FAILURE_STATUS);
}

}  // namespace

void say(std::string_view text) {
  if (!write_standard_output(text)) end_failed_run();
}

void fail(std::string_view message) {
  say(message);  // a failed write of it ends the run the same way
  end_failed_run();
}

std::string with_path(std::string_view before, std::string_view path, std::string_view after) {
  std::string text(before);
  text += path;
  text += after;
  return text;
}
