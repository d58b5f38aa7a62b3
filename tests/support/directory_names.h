// The names a directory holds, for tests that show what a run left there.
#ifndef DORVANEL_TESTS_SUPPORT_DIRECTORY_NAMES_H_
#define DORVANEL_TESTS_SUPPORT_DIRECTORY_NAMES_H_

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The names in `directory` itself (not below it), in UTF-8, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#endif  // DORVANEL_TESTS_SUPPORT_DIRECTORY_NAMES_H_
