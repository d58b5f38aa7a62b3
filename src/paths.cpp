/*
 * Takes a path apart by its last separator and last dot, and builds one from such parts.
 * complete_output_path ties the two together: it splits both paths, fills the output's gaps from
 * the input's parts and joins the result. Lengths are checked both in characters and in bytes, and
 * a path that does not fit is refused, never cut.
 */
#include "paths.h"

#include <cstring>
#include <string_view>

namespace {

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// Copies a part whole, if it holds at most PATH_PART_MAX_CHARACTERS characters.
bool copy_part(std::string_view text, char (&field)[PATH_PART_SIZE]) {
  return name_length(text) <= PATH_PART_MAX_CHARACTERS && copy_if_it_fits(text, field, sizeof field);
}

bool is_trailing_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool split_path(const char* path, PathParts& parts) {
  parts = PathParts{};
  std::string_view rest(path);
  std::string_view drive;
  // Whatever stands before the ':' counts as a drive, so "1:x" has the drive "1:"; in ":x" the
  // colon comes first and there is none.
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }

  std::size_t last_separator = std::string_view::npos;
  std::size_t last_dot = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (is_path_separator(rest[i])) last_separator = i;
    if (rest[i] == '.') last_dot = i;
  }

  std::size_t element_start = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  std::string_view directory = rest.substr(0, element_start);
  std::string_view element = rest.substr(element_start);
  std::string_view file_name = element;
  std::string_view extension;
  // A dot before element_start belongs to the directory: in "\dir.x\file" the last dot is at 4 and
  // the element starts at 7, so there is no extension.
  if (last_dot != std::string_view::npos && last_dot >= element_start) {
    file_name = rest.substr(element_start, last_dot - element_start);
    extension = rest.substr(last_dot);
  }

  bool fits = copy_if_it_fits(drive, parts.drive, sizeof parts.drive) &&
              copy_part(directory, parts.directory) && copy_part(file_name, parts.file_name) &&
              copy_part(extension, parts.extension);
  // Some parts may already be copied when a later one fails, so all are cleared.
  if (!fits) parts = PathParts{};
  return fits;
}

bool join_path(const PathParts& parts, char* destination, std::size_t capacity) {
  // Room for the longest join: the drive, then each part with one added
  // character ('\\' or '.').
  char joined[2 + 3 * PATH_PART_SIZE];
  std::size_t length = 0;
  auto append = [&](std::string_view text) { length += text.copy(joined + length, text.size()); };

  if (parts.drive[0] != '\0') {
    // Only the first character is taken, so "D" and "D:" both give "D:".
    append(std::string_view(parts.drive, 1));
    append(":");
  }
  std::string_view directory(parts.directory);
  if (!directory.empty()) {
    append(directory);
    if (!is_path_separator(directory.back())) append("\\");
  }
  append(parts.file_name);
  std::string_view extension(parts.extension);
  if (!extension.empty()) {
    if (extension.front() != '.') append(".");
    append(extension);
  }

  return copy_if_it_fits(std::string_view(joined, length), destination, capacity);
}

bool complete_output_path(const char* input_path, PathBuffer& output_path) {
  PathParts input_parts;
  PathParts output_parts;
  if (!split_path(input_path, input_parts) || !split_path(output_path, output_parts)) {
    return false;
  }
  if (output_parts.drive[0] == '\0') {
    std::memcpy(output_parts.drive, input_parts.drive, sizeof output_parts.drive);
  }
  if (output_parts.directory[0] == '\0') {
    std::memcpy(output_parts.directory, input_parts.directory, sizeof output_parts.directory);
  }
  // Joined in a separate buffer, so a refusal leaves output_path untouched. The join alone checks
  // bytes, and 778 bytes can hold more than 259 characters; path_fits catches that.
  PathBuffer completed;
  if (!join_path(output_parts, completed, sizeof completed) || !path_fits(completed)) return false;
  std::memcpy(output_path, completed, sizeof completed);
  return true;
}

std::string_view name_to_open(std::string_view path) {
  if (!path.empty() && path.front() == ',') return {};
  while (!path.empty() && is_trailing_white_space(path.back())) path.remove_suffix(1);
  return path;
}
