/*
 * Cuts a command line into arguments in one pass from left to right. The program's name comes
 * first under a simpler rule: backslashes are plain characters and a quote counts only at the very
 * start. What follows the name goes through the full quoting and backslash rules. A quote left
 * open runs to the end of the text.
 */
#include "command_line.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_argument_text(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool under_way = false;  // an argument has begun, perhaps empty
  bool quoting = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i < text.size() && text[i] == '\\') ++run, ++i;
      bool before_quote = i < text.size() && text[i] == '"';
      // Three backslashes and a quote give one backslash and a literal quote; two and a quote give
      // one backslash, with the quote left at i to switch quoting.
      current.append(before_quote ? run / 2 : run, '\\');
      under_way = true;
      if (before_quote && run % 2 == 1) {
        current += '"';  // an escaped quote is text
        ++i;
      }
      continue;  // an unescaped quote is handled as one below
    }
    if (c == '"') {
      quoting = !quoting;
      under_way = true;
    } else if (is_blank(c) && !quoting) {
      if (under_way) arguments.push_back(current);
      current.clear();
      under_way = false;
    } else {
      current += c;
      under_way = true;
    }
    ++i;
  }
  if (under_way) arguments.push_back(current);
  return arguments;
}

std::vector<std::string> split_command_line(std::string_view command_line) {
  std::size_t end = 0;
  std::string program;
  if (!command_line.empty() && command_line[0] == '"') {
    end = command_line.find('"', 1);
    if (end == std::string_view::npos) end = command_line.size();
    program = command_line.substr(1, end - 1);
    // Steps over the closing quote, which would otherwise open quoting in the arguments.
    if (end < command_line.size()) ++end;
  } else {
    while (end < command_line.size() && !is_blank(command_line[end])) ++end;
    program = command_line.substr(0, end);
  }
  std::vector<std::string> arguments = {program};
  for (std::string& argument : split_argument_text(command_line.substr(end))) {
    arguments.push_back(std::move(argument));
  }
  return arguments;
}
