// The status of a file, for tests that show what a run kept or changed.
// A failure to get it fails the test, and gives a status of zeros.
#ifndef DORVANEL_TESTS_SUPPORT_FILE_STATUS_H_
#define DORVANEL_TESTS_SUPPORT_FILE_STATUS_H_

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

// The file `path` leads to, symbolic links followed.
inline struct stat status_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
  return status;
}

// The file `path` names: a symbolic link itself, not its target.
inline struct stat link_status_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
  return status;
}

#endif  // DORVANEL_TESTS_SUPPORT_FILE_STATUS_H_
