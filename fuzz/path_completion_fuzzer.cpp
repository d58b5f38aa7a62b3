// Path splitting, joining and completion on any two paths (the input and
// the output path, split at the first zero byte). Checks that the parts
// give back the path, that joining them gives it back, that completing a
// completed path again changes nothing, and (with ASan) that nothing is
// written past a part or a path buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "paths.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// True when ':' occurs in `path` only as a drive mark.
bool colon_only_as_drive(const std::string& path) {
  std::size_t colon = path.find(':');
  return colon == std::string::npos || (colon == 1 && path.find(':', 2) == std::string::npos);
}

void check_split_and_join(const std::string& path) {
  PathParts parts;
  if (!split_path(path.c_str(), parts)) {
    check(path.size() > PATH_PART_MAX_CHARACTERS);  // only a long path has a part too long
    return;
  }
  check(std::string(parts.drive) + parts.directory + parts.file_name + parts.extension == path);
  char joined[PATH_BUFFER_SIZE];
  check(join_path(parts, joined, sizeof joined));
  check(path == joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t zero = text.find('\0');
  std::string input = text.substr(0, zero);
  std::string output = zero == std::string::npos ? "" : text.substr(zero + 1);
  output.erase(std::remove(output.begin(), output.end(), '\0'), output.end());
  // The path buffers hold at most 259 characters; nothing longer gets this far.
  if (input.size() > PATH_MAX_CHARACTERS || output.size() > PATH_MAX_CHARACTERS) return 0;

  check_split_and_join(input);
  check_split_and_join(output);

  PathBuffer buffer;
  std::memcpy(buffer, output.c_str(), output.size() + 1);
  if (!complete_output_path(input.c_str(), buffer)) {
    check(output == buffer);  // refused: left as it was
    return 0;
  }
  std::string completed = buffer;
  check(completed.size() <= PATH_MAX_CHARACTERS);
  if (colon_only_as_drive(input) && colon_only_as_drive(output)) {
    check(complete_output_path(input.c_str(), buffer));
    check(completed == buffer);
  }
  return 0;
}
