// What the tool says on standard output, and how a failure ends the run.
#ifndef DORVANEL_MESSAGES_H_
#define DORVANEL_MESSAGES_H_

#include <string>
#include <string_view>

// The one status the tool ends with when anything fails.
constexpr int EXIT_FAILURE_STATUS = 8;

// Writes `text` to standard output at once. A write that fails is a
// failure like any other: the process ends with EXIT_FAILURE_STATUS.
void say(std::string_view text);

// Says `message` and ends the process with EXIT_FAILURE_STATUS; an output
// not yet finished is discarded first, so an existing one stays as it was.
[[noreturn]] void fail(std::string_view message);

// `before`, `path` and `after` in a row; the path is taken literally,
// never as a format.
std::string with_path(std::string_view before, std::string_view path, std::string_view after);

#endif  // DORVANEL_MESSAGES_H_
