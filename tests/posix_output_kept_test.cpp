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

  // Converts in.txt over the existing out.txt in `where` with `fault` set
  // for the new file (DORVANEL_FAIL_...): the output is written in place.
  void expect_written_in_place_with_new_file_fault(const std::string& where, const std::string& fault) {
    const std::string out = where + "/out.txt";
    write_bytes(out, OLD_OUTPUT);
    const ino_t replaced = status_of(out).st_ino;
    ToolInput faults;
    faults.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY), "DORVANEL_FAULT_PATH=" + where + "/.dorvanel-*",
                          fault, "ASAN_OPTIONS=verify_asan_link_order=0"};
    ToolResult result = checked(run_tool(where, {"in.txt", "out.txt"}, faults));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(status_of(out).st_ino, replaced) << "written in place";
    EXPECT_EQ(read_bytes(out), convert_by_run_rule(INPUT_TEXT));
    EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "lost+found", "out.txt"}));
  }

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

  // Flags the new file cannot be given: the output is written in place, keeping them.
  expect_written_in_place_with_new_file_fault(where, "DORVANEL_FAIL_SETFLAGS=1");
  EXPECT_EQ(inode_flags_of(out), flags);
}

// Every namespace's attributes go over, the security ones too; file
// capabilities do not, as any write of the file clears them. An attribute
// the new file cannot be given means in place, never a replaced output
// without it.
TEST_F(KeptOutput, SecurityAttributesAreKeptCapabilitiesAreNotAndOneThatCannotBeGivenMeansInPlace) {
  const std::string setcap = find_on_path("setcap");
  if (setcap.empty()) GTEST_SKIP() << "setcap is not installed (Debian: libcap2-bin)";
  MountedImage image(directory, "ext4", "ext4", {"-q"}, 16);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  const std::string where = image.path();
  const std::string out = where + "/out.txt";
  write_bytes(where + "/in.txt", INPUT_TEXT);
  write_bytes(out, OLD_OUTPUT);
  ASSERT_EQ(setxattr(out.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
  if (setxattr(out.c_str(), "security.dorvanel", "label", 5, 0) != 0) {
    GTEST_SKIP() << "no security.* attribute of its own here: " << std::strerror(errno);
  }
  auto without_capabilities = attributes_of(out);
  ToolResult capable = run_command(where, {setcap, "cap_net_raw+ep", "out.txt"});
  ASSERT_EQ(capable.status, 0) << capable.errors;
  ASSERT_EQ(attributes_of(out).count("security.capability"), 1u);
  const ino_t inode = status_of(out).st_ino;

  expect_converted(where, "in.txt", "out.txt", INPUT_TEXT);
  EXPECT_NE(status_of(out).st_ino, inode) << "a new file took the name";
  EXPECT_EQ(attributes_of(out), without_capabilities) << "the security label kept, the capabilities not";

  // An attribute the new file cannot be given (EIO from fsetxattr): in place, every attribute kept.
  for (const char* name : {"user.note", "security.dorvanel"}) {
    SCOPED_TRACE(name);
    expect_written_in_place_with_new_file_fault(where, std::string("DORVANEL_FAIL_SETXATTR=") + name);
    EXPECT_EQ(attributes_of(out), without_capabilities);
  }
}

// File capabilities are never a reason to write in place: any write of
// the output would clear them, so a user who may not give them (anyone but
// root) still gets a replaced output, without them. Run as another user.
TEST_F(KeptOutput, FileCapabilitiesNeitherGoOverNorHoldTheOutputInPlace) {
  const std::string setpriv = find_on_path("setpriv");
  const std::string setcap = find_on_path("setcap");
  if (geteuid() != 0 || setpriv.empty() || setcap.empty()) {
    GTEST_SKIP() << "needs root, setpriv and setcap (Debian: libcap2-bin)";
  }
  ScratchDirectory reachable;
  const std::string closed = closed_directory_above(reachable.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(reachable.path());
  ScratchDirectory place;
  const std::string where = std::filesystem::canonical(place.path()).string();
  const std::string out = where + "/out.txt";
  write_bytes(where + "/in.txt", INPUT_TEXT);
  write_bytes(out, OLD_OUTPUT);
  for (const std::string& path : {where, where + "/in.txt", out}) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ToolResult capable = run_command(where, {setcap, "cap_net_raw+ep", "out.txt"});
  if (capable.status != 0) GTEST_SKIP() << "no file capabilities here: " << capable.errors;
  ASSERT_EQ(attributes_of(out).count("security.capability"), 1u);
  const ino_t inode = status_of(out).st_ino;
  ToolResult result = checked(run_command(where, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  tool, "in.txt", "out.txt"}));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(read_bytes(out), convert_by_run_rule(INPUT_TEXT));
  EXPECT_NE(status_of(out).st_ino, inode) << "replaced, not written in place";
  EXPECT_EQ(attributes_of(out).count("security.capability"), 0u);
  EXPECT_EQ(status_of(out).st_uid, 65534u);
  EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// What FS_IOC_FSGETXATTR tells of a file (XFS's own attributes): its
// flags, extent size hints and project id. HASATTR and PREALLOC aside:
// they only record that the file has extended attributes, or had space
// reserved (as writing in place does), and no one can give them.
std::string file_system_attributes_of(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  struct fsxattr found = {};
  bool got = fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &found) == 0;
  if (fd >= 0) close(fd);
  if (!got) return "none";
  return "flags " + std::to_string(found.fsx_xflags & ~(FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC)) + ", extent size " +
         std::to_string(found.fsx_extsize) + ", project " + std::to_string(found.fsx_projid) +
         ", copy-on-write extent size " + std::to_string(found.fsx_cowextsize);
}

// XFS's attributes of a file (project id, extent size hint, flags such as
// filestream) are kept: given to the new file, or the output written in
// place where they cannot be.
TEST_F(KeptOutput, XfsAttributesAreKept) {
  const std::string xfs_io = find_on_path("xfs_io");
  if (xfs_io.empty()) GTEST_SKIP() << "xfs_io is not installed (Debian: xfsprogs)";
  MountedImage image(directory, "xfs", "xfs", {"-q", "-f"}, 320);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  const std::string out = image.path() + "/out.txt";
  write_bytes(image.path() + "/in.txt", INPUT_TEXT);
  write_bytes(out, "");
  // The extent size hint is given while the file has no data yet.
  ToolResult set = run_command(image.path(), {xfs_io, "-c", "extsize 1m", "-c", "chproj 4242", "-c", "chattr +S",
                                              "out.txt"});
  ASSERT_EQ(set.status, 0) << set.errors;
  const std::string before = file_system_attributes_of(out);
  // (An emulator such as qemu-user may pass no FS_IOC_FSGETXATTR on.)
  if (before == "none") GTEST_SKIP() << "FS_IOC_FSGETXATTR cannot be asked from here";
  ASSERT_NE(before.find("extent size 1048576, project 4242"), std::string::npos) << before;
  // The third run's output had space reserved by the in-place run before it.
  for (bool given : {true, false, true}) {
    SCOPED_TRACE(given ? "given to the new file" : "the new file refuses them");
    write_bytes(out, OLD_OUTPUT);
    const ino_t inode = status_of(out).st_ino;
    ToolInput faults;
    if (!given) {
      faults.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY), "DORVANEL_FAULT_PATH=" + image.path() +
                            "/.dorvanel-*", "DORVANEL_FAIL_FSSETXATTR=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
    }
    ToolResult result = checked(run_tool(image.path(), {"in.txt", "out.txt"}, faults));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(read_bytes(out), convert_by_run_rule(INPUT_TEXT));
    EXPECT_EQ(file_system_attributes_of(out), before);
    if (given) {
      EXPECT_NE(status_of(out).st_ino, inode) << "replaced";
    } else {
      EXPECT_EQ(status_of(out).st_ino, inode) << "written in place";
    }
    EXPECT_EQ(names_in(image.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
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

// An append-only directory behind a FUSE view, which answers no question
// of its flags: a file made there that cannot be removed again shows it.
// An existing output and a new one are then written in place, the
// conversion in the temporary directory: status 0, one name each. What
// shows it, an empty probe file, can never be removed from such a directory.
TEST_F(KeptOutput, AnAppendOnlyDirectoryBehindAViewTakesItsOutputsInPlace) {
  const std::string bindfs = find_on_path("bindfs");
  const std::string chattr = find_on_path("chattr");
  if (bindfs.empty() || chattr.empty()) GTEST_SKIP() << "bindfs or chattr is not installed (Debian: bindfs, e2fsprogs)";
  MountedImage image(directory, "ext4", "ext4", {"-q"}, 16);
  if (!image.refusal().empty()) GTEST_SKIP() << image.refusal();
  const std::string kept = image.path() + "/kept";
  std::filesystem::create_directory(kept);
  std::filesystem::create_directory(file("view"));
  write_bytes(file("in.txt"), INPUT_TEXT);
  write_bytes(kept + "/out.txt", OLD_OUTPUT);
  const ino_t inode = status_of(kept + "/out.txt").st_ino;
  ToolResult flagged = run_command(image.path(), {chattr, "+a", "kept"});
  if (flagged.status != 0) GTEST_SKIP() << "no append-only directory here: " << flagged.errors;
  undo_commands.push_back({chattr, "-a", kept});
  mount_fuse({bindfs, kept, "view"}, "view");
  if (HasFatalFailure() || IsSkipped()) return;

  expect_converted(directory, "in.txt", "view/out.txt", INPUT_TEXT);
  expect_converted(directory, "in.txt", "view/new.txt", INPUT_TEXT);
  undo_last();
  for (const char* name : {"out.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_bytes(kept + "/" + name), convert_by_run_rule(INPUT_TEXT));
    EXPECT_EQ(status_of(kept + "/" + name).st_nlink, 1u) << "no second name";
  }
  EXPECT_EQ(status_of(kept + "/out.txt").st_ino, inode);
  for (const std::string& name : names_in(kept)) {
    if (name == "out.txt" || name == "new.txt") continue;
    EXPECT_EQ(name.rfind(".dorvanel-", 0), 0u) << name;
    EXPECT_EQ(status_of(kept + "/" + name).st_size, 0) << name << ": an empty probe, never the conversion";
  }
  undo_last();
}

// A new output through a view takes its name by a second link (the view
// has no rename that keeps a name free); where the first name then cannot
// be removed (the fault library: EIO), the run fails and neither name is
// left: the output is never left one of two links.
TEST_F(KeptOutput, ANewOutputIsNeverLeftWithASecondName) {
  const std::string bindfs = find_on_path("bindfs");
  if (bindfs.empty()) GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  std::filesystem::create_directory(file("real"));
  std::filesystem::create_directory(file("view"));
  write_bytes(file("in.txt"), INPUT_TEXT);
  mount_fuse({bindfs, "real", "view"}, "view");
  if (HasFatalFailure() || IsSkipped()) return;
  ToolInput faults;
  // The first removal is the probe's beside the output; the second the new file's first name.
  faults.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY), "DORVANEL_FAIL_UNLINK_CALL=2",
                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  ToolResult result = run({"in.txt", "view/new.txt"}, faults);
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + write_failure("view/new.txt", line_end));
  undo_last();
  EXPECT_EQ(names_in(file("real")), std::vector<std::string>{});
}

// A directory its user may write and search but not read still takes a
// new output, the new file's way: it is no append-only directory, so a
// failed run leaves no output there. Run as another user.
TEST_F(KeptOutput, ADirectoryThatCannotBeReadTakesANewOutput) {
  const std::string setpriv = find_on_path("setpriv");
  if (geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  ScratchDirectory reachable;
  const std::string closed = closed_directory_above(reachable.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(reachable.path());
  const std::string faults = reachable.path() + "/faults.so";
  std::filesystem::copy_file(DORVANEL_FAULT_LIBRARY, faults);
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
    // The library goes to the tool alone through env, not to setpriv (of another word size, perhaps).
    result = checked(run_command(where, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                         find_on_path("env"), tool_preload_entry(faults),
                                         "DORVANEL_FAULT_PATH=" + where + "/in.txt", "DORVANEL_FAIL_READ_AFTER=0",
                                         "ASAN_OPTIONS=verify_asan_link_order=0", tool, "in.txt", "failed.txt"}));
    EXPECT_EQ(result.status, 8) << result.output;
    ASSERT_EQ(chmod(where.c_str(), 0700), 0);
    EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "new.txt"})) << "a failed run leaves no output";
  }
}

}  // namespace
