#include "messages.h"

#include "platform/console.h"
#include "platform/ending.h"

void say(std::string_view text) {
  if (!write_standard_output(text)) end_process(EXIT_FAILURE_STATUS);
}

void fail(std::string_view message) {
  say(message);  // a failed write of it ends the run the same way
  end_process(EXIT_FAILURE_STATUS);
}

std::string with_path(std::string_view before, std::string_view path, std::string_view after) {
  std::string text(before);
  text += path;
  text += after;
  return text;
}
