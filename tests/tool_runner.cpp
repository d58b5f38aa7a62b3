/*
 * Holds the parts of the runner that are the same on each platform: run_tool puts the tool's path
 * in front of the arguments and leaves the process work to run_command. ScratchDirectory owns a
 * directory on disk from construction to destruction, and the file helpers pass names through
 * utf8_path.
 */
#include "tool_runner.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

ToolResult run_tool(const std::string& directory, const std::vector<std::string>& arguments,
                    const ToolInput& input) {
  std::vector<std::string> command = {tool_path()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(directory, command, input);
}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        parent / ("dorvanel-test-" + std::to_string(random()) + std::to_string(random()));
    // False means the name is already taken, so another is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;  // never remove anything but the directory made above
  std::error_code ignored;
  // A directory its owner cannot write to or search cannot be emptied, so the owner's rights come
  // back before the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path utf8_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(utf8_path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_bytes(const std::string& path) {
  std::ifstream file(utf8_path(path), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(utf8_path(path), ignored));
}
