// The black-box fixture on Windows: the scratch directory also as Windows
// spells it (drive letter first, backslashes), with an input in it.
#ifndef DORVANEL_TESTS_SUPPORT_WINDOWS_FIXTURE_H_
#define DORVANEL_TESTS_SUPPORT_WINDOWS_FIXTURE_H_

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"

class WindowsBlackBoxTest : public BlackBoxTest {
 protected:
  void SetUp() override {
    wchar_t full[MAX_PATH];
    GetFullPathNameW(std::filesystem::path(dir.path()).wstring().c_str(), MAX_PATH, full, nullptr);
    windows_dir = std::filesystem::path(full).string();
    write_bytes(path("in.txt"), "A\n\nB\n");
  }
  std::string windows_path(const std::string& name) const { return windows_dir + "\\" + name; }

  std::string windows_dir;
};

#endif  // DORVANEL_TESTS_SUPPORT_WINDOWS_FIXTURE_H_
