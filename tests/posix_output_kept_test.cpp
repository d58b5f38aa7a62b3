// A replaced output keeps what writing it in place would have kept: its
// extended attributes, its inode flags, its access-list state exactly, and
// through a view the real file's own owner and mode. (Where that cannot be
// had, or where no new file can take its name, the output is written in
// place: posix_in_place_test.cpp.)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/directory_names.h"
#include "support/expected_output.h"
#include "support/file_status.h"
#include "support/mounting_fixture.h"
#include "support/fuse_view.h"
#include "support/mounted_image.h"
#include "support/other_user.h"
#include "support/run_rule_model.h"

namespace {

const std::string INPUT_TEXT = "one\ntwo\n\n\nthree\n";
const std::string OLD_OUTPUT = "the old output\n";

// Every extended attribute of the file, name to value.
std::map<std::string, std::string> attributes_of(const std::string& path) {
  std::map<std::string, std::string> found;
  std::vector<char> names(65536);
  ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    std::vector<char> value(65536);
    ssize_t length = getxattr(path.c_str(), &names[at], value.data(), value.size());
    found[&names[at]] = length < 0 ? "?" : std::string(value.data(), static_cast<std::size_t>(length));
  }
  return found;
}

int inode_flags_of(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags;
}

class KeptOutput : public MountingTest {
 protected:
  void SetUp() override { directory = std::filesystem::canonical(dir.path()).string(); }
  std::string file(const std::string& name) const { return directory + "/" + name; }

  std::string directory;
};

TEST_F(KeptOutput, ExtendedAttributesAndInodeFlagsAreKept) {
  MountedImage image(directory, "ext4", "ext4", {"-q"}, 16);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  const std::string where = image.path();
  write_bytes(where + "/in.txt", INPUT_TEXT);
  write_bytes(where + "/out.txt", OLD_OUTPUT);
  const std::string out = where + "/out.txt";
  ASSERT_EQ(setxattr(out.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
  ASSERT_EQ(setxattr(out.c_str(), "trusted.mark", "", 0, 0), 0) << std::strerror(errno);
  ToolResult flagged = run_command(where, {find_on_path("chattr"), "+dAS", "out.txt"});
  ASSERT_EQ(flagged.status, 0) << flagged.errors;
  const auto attributes = attributes_of(out);
  const int flags = inode_flags_of(out);
  const ino_t inode = status_of(out).st_ino;

  expect_converted(where, "in.txt", "out.txt", INPUT_TEXT);
  EXPECT_NE(status_of(out).st_ino, inode) << "a new file took the name";
  EXPECT_EQ(read_bytes(out), convert_by_run_rule(INPUT_TEXT));
  EXPECT_EQ(attributes_of(out), attributes);
  EXPECT_EQ(inode_flags_of(out), flags);
  EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "lost+found", "out.txt"}));
}

TEST_F(KeptOutput, ADefaultAccessListGivesAReplacedOutputNoNewEntries) {
  const std::string setfacl = find_on_path("setfacl");
  if (setfacl.empty()) GTEST_SKIP() << "setfacl is not installed (Debian: acl)";
  write_bytes(file("in.txt"), INPUT_TEXT);
  write_bytes(file("out.txt"), OLD_OUTPUT);
  ASSERT_EQ(chmod(file("out.txt").c_str(), 0640), 0);
  ToolResult set = run_command(directory, {setfacl, "-d", "-m", "u:65534:rwx", "."});
  if (set.status != 0) GTEST_SKIP() << "no access lists on this file system: " << set.errors;
  const ino_t inode = status_of(file("out.txt")).st_ino;
  expect_converted(directory, "in.txt", "out.txt", INPUT_TEXT);
  EXPECT_NE(status_of(file("out.txt")).st_ino, inode) << "a new file took the name";
  EXPECT_EQ(attributes_of(file("out.txt")), (std::map<std::string, std::string>{}))
      << "the directory's default entries are not the output's";
  EXPECT_EQ(status_of(file("out.txt")).st_mode & 07777, 0640u);
}

TEST_F(KeptOutput, ThroughAViewTheRealFileKeepsItsOwnOwnerAndMode) {
  const std::string bindfs = find_on_path("bindfs");
  if (bindfs.empty()) GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to show a file as another user's";
  std::filesystem::create_directory(file("real"));
  std::filesystem::create_directory(file("view"));
  write_bytes(file("in.txt"), INPUT_TEXT);
  write_bytes(file("real/out.txt"), OLD_OUTPUT);
  ASSERT_EQ(chmod(file("real/out.txt").c_str(), 0600), 0);
  struct View {
    const char* what;
    std::vector<std::string> options;
  };
  for (const View& view : {View{"every permission shown", {"-p", "a+rw"}},
                           View{"another owner shown", {"-u", "65534", "-g", "65534"}}}) {
    SCOPED_TRACE(view.what);
    write_bytes(file("real/out.txt"), OLD_OUTPUT);
    std::vector<std::string> command = {bindfs};
    command.insert(command.end(), view.options.begin(), view.options.end());
    command.insert(command.end(), {"real", "view"});
    mount_fuse(command, "view");
    if (HasFatalFailure() || IsSkipped()) return;
    const struct stat real = status_of(file("real/out.txt"));
    expect_converted(directory, "in.txt", "view/out.txt", INPUT_TEXT);
    const struct stat after = status_of(file("real/out.txt"));
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, real.st_uid);
    EXPECT_EQ(after.st_gid, real.st_gid);
    EXPECT_EQ(read_bytes(file("real/out.txt")), convert_by_run_rule(INPUT_TEXT));
    undo_last();
    EXPECT_EQ(names_in(file("real")), (std::vector<std::string>{"out.txt"}));
  }
}

TEST_F(KeptOutput, ANewOutputThroughAViewLeavesNoNewFileBehind) {
  const std::string bindfs = find_on_path("bindfs");
  if (bindfs.empty()) GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  std::filesystem::create_directory(file("real"));
  std::filesystem::create_directory(file("view"));
  write_bytes(file("in.txt"), INPUT_TEXT);
  mount_fuse({bindfs, "real", "view"}, "view");
  if (HasFatalFailure() || IsSkipped()) return;
  expect_converted(directory, "in.txt", "view/new.txt", INPUT_TEXT);
  EXPECT_EQ(read_bytes(file("real/new.txt")), convert_by_run_rule(INPUT_TEXT));
  undo_last();
  EXPECT_EQ(names_in(file("real")), (std::vector<std::string>{"new.txt"}));
}

// A directory its user may write and search but not read still takes a
// new output. Run as another user.
TEST_F(KeptOutput, ADirectoryThatCannotBeReadTakesANewOutput) {
  const std::string setpriv = find_on_path("setpriv");
  if (geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  ScratchDirectory reachable;
  const std::string closed = closed_directory_above(reachable.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(reachable.path());
  for (mode_t mode : {0300, 0733}) {
    SCOPED_TRACE(mode);
    ScratchDirectory place;
    const std::string where = std::filesystem::canonical(place.path()).string();
    write_bytes(where + "/in.txt", INPUT_TEXT);
    ASSERT_EQ(chown((where + "/in.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(where.c_str(), mode == 0300 ? 65534 : 0, mode == 0300 ? 65534 : 0), 0);
    ASSERT_EQ(chmod(where.c_str(), mode), 0);
    ToolResult result = checked(run_command(where, {setpriv, "--reuid=65534", "--regid=65534",
                                                    "--clear-groups", tool, "in.txt", "new.txt"}));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(read_bytes(where + "/new.txt"), convert_by_run_rule(INPUT_TEXT));
    ASSERT_EQ(chmod(where.c_str(), 0700), 0);
    EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "new.txt"}));
  }
}

}  // namespace
