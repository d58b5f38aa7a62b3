// A power cut after a run that succeeded leaves the old output or the
// whole new one, never an empty or cut one: the new file's data reaches
// the disk before its name does. The cut is an XFS shutdown that flushes
// no log, after another program has synced a file of its own.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/blackbox_fixture.h"
#include "support/mounted_image.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"

namespace {

TEST(PowerCut, AfterASuccessfulRunTheOutputIsWholeAndNeverEmpty) {
  ScratchDirectory dir;
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  const std::string xfs_io = find_on_path("xfs_io");
  if (xfs_io.empty()) GTEST_SKIP() << "xfs_io is not installed (Debian: xfsprogs)";
  MountedImage image(directory, "xfs", "xfs", {"-q", "-f"}, 320);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  std::string old_output, input;
  while (old_output.size() < (1u << 20)) old_output += "an old line that was there before\n";
  while (input.size() < (1u << 20)) input += "a new line\nand another\n\n";
  const std::string expected = convert_by_run_rule(input);
  write_bytes(directory + "/in.txt", input);
  for (int cut = 0; cut < 3; ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    const std::string out = image.path() + "/out.txt";
    write_bytes(out, old_output);
    ASSERT_EQ(run_command(image.path(), {find_on_path("sync"), "-f", "."}).status, 0);
    ToolResult result = run_tool(directory, {"in.txt", out});
    ASSERT_EQ(result.status, 0) << result.output;
    // Another program syncs a file of its own: the log goes to the disk up to there.
    int other = open((image.path() + "/other").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "x", 1), 1);
    ASSERT_EQ(fsync(other), 0);
    close(other);
    ToolResult shut = run_command(image.path(), {xfs_io, "-x", "-c", "shutdown", image.path()});
    ASSERT_EQ(shut.status, 0) << shut.errors;
    ASSERT_TRUE(image.remount()) << image.refusal();
    const std::string found = read_bytes(out);
    EXPECT_TRUE(found == expected || found == old_output)
        << "after the cut the output has " << found.size() << " bytes";
    EXPECT_PRED_FORMAT2(same_bytes, found, expected) << "the run had succeeded";
  }
}

// The cut right after the run, with nothing synced since: the rename
// itself is on the disk, because the tool synced the directory after it
// (a sync of any other file would force the log and hide a missing one).
// A new output and a replaced one.
TEST(PowerCut, RightAfterARunTheRenameIsOnTheDisk) {
  ScratchDirectory dir;
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  const std::string xfs_io = find_on_path("xfs_io");
  if (xfs_io.empty()) GTEST_SKIP() << "xfs_io is not installed (Debian: xfsprogs)";
  MountedImage image(directory, "xfs", "xfs", {"-q", "-f"}, 320);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  const std::string old_output = "an old line that was there before\n";
  std::string input;
  while (input.size() < (64u << 10)) input += "a new line\nand another\n\n";
  const std::string expected = convert_by_run_rule(input);
  write_bytes(directory + "/in.txt", input);
  for (bool output_exists : {true, false}) {
    SCOPED_TRACE(output_exists ? "a replaced output" : "a new output");
    const std::string out = image.path() + "/out.txt";
    std::filesystem::remove(out);
    if (output_exists) write_bytes(out, old_output);
    ASSERT_EQ(run_command(image.path(), {find_on_path("sync"), "-f", "."}).status, 0);
    ToolResult result = run_tool(directory, {"in.txt", out});
    ASSERT_EQ(result.status, 0) << result.output;
    ToolResult shut = run_command(image.path(), {xfs_io, "-x", "-c", "shutdown", image.path()});
    ASSERT_EQ(shut.status, 0) << shut.errors;
    ASSERT_TRUE(image.remount()) << image.refusal();
    ASSERT_TRUE(std::filesystem::exists(out)) << "the new output's name was lost";
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(out), expected) << "the run had succeeded";
  }
}

}  // namespace
