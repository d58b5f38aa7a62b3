/*
 * Judges from mode bits whether another user can get to a path, and sets up a copy of the tool for
 * such a user, with its launcher script rewritten to match when tool_path() is not the binary
 * itself.
 */
#include "support/other_user.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tool_runner.h"

std::string closed_directory_above(const std::string& path, uid_t user) {
  for (auto above = std::filesystem::path(path).parent_path(); !above.empty(); above = above.parent_path()) {
    struct stat status = {};
    if (stat(above.c_str(), &status) != 0) return above.string() + ": " + std::strerror(errno);
    // One class alone decides: an owner without the search bit is refused even where others have
    // it, so mode 0077 is closed to its owner.
    const mode_t search = status.st_uid == user ? S_IXUSR : status.st_gid == user ? S_IXGRP : S_IXOTH;
    if ((status.st_mode & search) == 0) return above.string();
    // The root is its own parent, so an absolute path would loop forever here; a relative one ends
    // at an empty parent.
    if (above == above.root_path()) break;
  }
  return "";
}

std::string reachable_tool_copy(const std::string& place) {
  namespace fs = std::filesystem;
  const fs::perms anyone_runs = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(place, anyone_runs);
  const std::string binary = place + "/dorvanel";
  // Throws if the copy already exists, so each call needs a `place` without one.
  fs::copy_file(DORVANEL_BINARY, binary);
  fs::permissions(binary, anyone_runs);
  if (tool_path() == DORVANEL_BINARY) return binary;
  std::string launcher = read_bytes(tool_path());
  // The quotes make the match cover the whole path, not the start of a longer one.
  const std::string quoted_binary = "\"" + std::string(DORVANEL_BINARY) + "\"";
  const std::size_t at = launcher.find(quoted_binary);
  if (at == std::string::npos) throw std::runtime_error(tool_path() + " does not name " + quoted_binary);
  launcher.replace(at, quoted_binary.size(), "\"" + binary + "\"");
  write_bytes(place + "/dorvanel-launcher.sh", launcher);
  fs::permissions(place + "/dorvanel-launcher.sh", anyone_runs);
  return place + "/dorvanel-launcher.sh";
}

