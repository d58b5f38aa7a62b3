// One file seen through two mounts (a FUSE view of a directory, an
// overlay's merged view and its lower layer) has two device numbers, and
// the locks of the two views do not meet. The output must still never be
// the input: it is refused before anything is emptied.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"

namespace {

const std::string INPUT_TEXT = "one\ntwo\n\nthree\n";

class OtherMounts : public BlackBoxTest {
 protected:
  void TearDown() override {
    // Nothing of the scratch directory is removed through a mount.
    if (!unmount_command.empty()) run_command(dir.path(), unmount_command);
    if (overlay_mounted) umount2(path("merged").c_str(), MNT_DETACH);
  }

  // The output is refused, with the input left as it was.
  void expect_refused(const std::string& input, const std::string& output) {
    SCOPED_TRACE(input + " -> " + output);
    ToolResult result = run({input, output});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure(output, line_end));
    EXPECT_EQ(read_bytes(path(input)), INPUT_TEXT);
  }

  std::vector<std::string> unmount_command;
  bool overlay_mounted = false;
};

TEST_F(OtherMounts, TheInputThroughAFuseViewIsRefused) {
  const std::string bindfs = find_on_path("bindfs");
  if (bindfs.empty()) GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse";
  std::string fusermount = find_on_path("fusermount3");
  if (fusermount.empty()) fusermount = find_on_path("fusermount");
  // Without a way to unmount, the view would outlive the test.
  if (fusermount.empty()) GTEST_SKIP() << "no fusermount3 or fusermount to unmount with";
  std::filesystem::create_directory(path("real"));
  std::filesystem::create_directory(path("view"));
  write_bytes(path("real/in.txt"), INPUT_TEXT);
  ToolResult mounted = run_command(dir.path(), {bindfs, "real", "view"});
  if (mounted.status != 0) GTEST_SKIP() << "bindfs could not mount here: " << mounted.errors;
  unmount_command = {fusermount, "-u", "view"};
  ASSERT_EQ(read_bytes(path("view/in.txt")), INPUT_TEXT);

  expect_refused("real/in.txt", "view/in.txt");
  expect_refused("view/in.txt", "real/in.txt");
}

TEST_F(OtherMounts, TheInputThroughAnOverlayIsRefused) {
  for (const char* name : {"lower", "upper", "work", "merged"}) {
    std::filesystem::create_directory(path(name));
  }
  write_bytes(path("lower/in.txt"), INPUT_TEXT);
  const std::string options =
      "lowerdir=" + path("lower") + ",upperdir=" + path("upper") + ",workdir=" + path("work");
  if (mount("overlay", path("merged").c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
  }
  overlay_mounted = true;
  ASSERT_EQ(read_bytes(path("merged/in.txt")), INPUT_TEXT);

  // The other way round a write through the merged view copies the file
  // up into the upper layer first, so the input is never reached.
  expect_refused("merged/in.txt", "lower/in.txt");
}

}  // namespace
