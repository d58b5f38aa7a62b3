// The command-line splitter against a model written the plain way: one
// character at a time, with a count of pending backslashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

std::vector<std::string> model(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool under_way = false;
  bool quoting = false;
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      under_way = true;
      continue;
    }
    if (c == '"') {
      current.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) current += '"';
      else quoting = !quoting;
      backslashes = 0;
      under_way = true;
      continue;
    }
    current.append(backslashes, '\\');
    backslashes = 0;
    if ((c == ' ' || c == '\t') && !quoting) {
      if (under_way) arguments.push_back(current);
      current.clear();
      under_way = false;
    } else {
      current += c;
      under_way = true;
    }
  }
  current.append(backslashes, '\\');
  if (under_way) arguments.push_back(current);
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (split_argument_text(text) != model(text)) std::abort();
  std::vector<std::string> whole = split_command_line(text);
  if (whole.empty()) std::abort();  // the program's name is always there
  return 0;
}
