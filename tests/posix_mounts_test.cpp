// One file seen through two mounts (a FUSE view of a directory, an
// overlay's merged view and its lower layer) has two device numbers, and
// the locks of the two views do not meet; a loop device reads and writes
// a file under another name. The output must still never be the input: it
// is refused before anything is written, or, where nothing shows that the
// two are one, the input is read whole before its name is given to the
// exact conversion. Never is the input emptied or cut.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/directory_names.h"
#include "support/expected_output.h"
#include "support/file_status.h"
#include "support/mounting_fixture.h"
#include "support/other_user.h"
#include "support/posix_session.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"

namespace {

const std::string INPUT_TEXT = "one\ntwo\n\nthree\n";

class OtherMounts : public MountingTest {
 protected:
  // The output is refused, with the input left as it was.
  void expect_refused(const std::string& input, const std::string& output,
                      const std::string& input_text = INPUT_TEXT) {
    SCOPED_TRACE(input + " -> " + output);
    ToolResult result = run({input, output});
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure(output, line_end));
    EXPECT_EQ(read_bytes(path(input)), input_text);
  }

  // An ext4 image of SIZE holding the files of CONTENT. mkfs zeroes its inode
  // tables itself: left to the kernel, they are zeroed some time after the
  // mount, and an image compared byte for byte would change by itself.
  ToolResult make_ext4_image(const std::string& mkfs, const std::string& content, const std::string& image,
                             const std::string& size) {
    return run_command(dir.path(),
                       {mkfs, "-q", "-E", "lazy_itable_init=0,lazy_journal_init=0", "-d", content, image, size});
  }
};

TEST_F(OtherMounts, TheInputThroughAFuseViewIsRefused) {
  const std::string bindfs = find_on_path("bindfs");
  if (bindfs.empty()) GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  std::filesystem::create_directory(path("real"));
  std::filesystem::create_directory(path("view"));
  write_bytes(path("real/in.txt"), INPUT_TEXT);
  // Attributes cached for long: the view shows a size and time the file no longer has.
  mount_fuse({bindfs, "-o", "attr_timeout=30", "real", "view"}, "view");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_EQ(read_bytes(path("view/in.txt")), INPUT_TEXT);

  expect_refused("real/in.txt", "view/in.txt");
  expect_refused("view/in.txt", "real/in.txt");
  // Changed since the view cached its attributes, as an editor saving it.
  const std::string changed = INPUT_TEXT + "and a line added since\n";
  write_bytes(path("real/in.txt"), changed);
  expect_refused("real/in.txt", "view/in.txt", changed);
  expect_refused("view/in.txt", "real/in.txt", changed);
}

TEST_F(OtherMounts, AUnionViewOfTheInputsOwnDirectoryIsRefused) {
  struct View {
    std::string program;
    std::vector<std::string> arguments;  // the branch, read-only or writable
  };
  std::vector<View> views;
  const std::string unionfs = find_on_path("unionfs-fuse");
  if (!unionfs.empty()) views.push_back({unionfs, {"real"}}), views.push_back({unionfs, {"real=RW"}});
  const std::string mergerfs = find_on_path("mergerfs");
  if (!mergerfs.empty()) views.push_back({mergerfs, {"real"}});
  if (views.empty()) GTEST_SKIP() << "neither unionfs-fuse nor mergerfs is installed (Debian: unionfs-fuse, mergerfs)";
  std::filesystem::create_directory(path("real"));
  std::filesystem::create_directory(path("view"));
  // The view numbers its own files, so no status shows that the two are
  // one; a new file made beside the output shows beside the input. With a
  // second link the output would be written in place: refused all the same.
  for (const View& view : views) {
    for (bool second_link : {false, true}) {
      SCOPED_TRACE(view.program + " " + view.arguments[0] + (second_link ? ", a second link" : ", one link"));
      write_bytes(path("real/in.txt"), INPUT_TEXT);
      if (second_link) std::filesystem::create_hard_link(path("real/in.txt"), path("real/link.txt"));
      std::vector<std::string> command = {view.program};
      command.insert(command.end(), view.arguments.begin(), view.arguments.end());
      command.push_back("view");
      mount_fuse(command, "view");
      if (HasFatalFailure() || IsSkipped()) return;
      ASSERT_EQ(read_bytes(path("view/in.txt")), INPUT_TEXT);
      expect_refused("view/in.txt", "real/in.txt");
      expect_refused("real/in.txt", "view/in.txt");
      undo_last();
      EXPECT_EQ(names_in(path("real")), second_link ? (std::vector<std::string>{"in.txt", "link.txt"})
                                                     : std::vector<std::string>{"in.txt"});
      std::filesystem::remove(path("real/link.txt"));
    }
  }
}

// A union of two branches, the input stored in the lower one and named
// through the view, and a new output of its name in the upper branch: a
// file made there shows beside the input, but the output's name is free in
// its directory, so the input is another file. It is written, the input
// left as it was.
TEST_F(OtherMounts, ANewOutputInAnotherBranchOfTheInputsUnionIsWritten) {
  std::vector<std::vector<std::string>> views;
  const std::string unionfs = find_on_path("unionfs-fuse");
  if (!unionfs.empty()) views.push_back({unionfs, "upper=RW:lower=RO", "view"});
  const std::string mergerfs = find_on_path("mergerfs");
  if (!mergerfs.empty()) views.push_back({mergerfs, "upper:lower", "view"});
  if (views.empty()) GTEST_SKIP() << "neither unionfs-fuse nor mergerfs is installed (Debian: unionfs-fuse, mergerfs)";
  for (const char* name : {"upper", "lower", "view"}) std::filesystem::create_directory(path(name));
  write_bytes(path("lower/x.txt"), INPUT_TEXT);
  for (const std::vector<std::string>& view : views) {
    SCOPED_TRACE(view[0]);
    mount_fuse(view, "view");
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(read_bytes(path("view/x.txt")), INPUT_TEXT);
    expect_converted(dir.path(), "view/x.txt", "upper/x.txt", INPUT_TEXT);
    undo_last();
    EXPECT_EQ(read_bytes(path("lower/x.txt")), INPUT_TEXT);
    EXPECT_EQ(names_in(path("upper")), std::vector<std::string>{"x.txt"});
    std::filesystem::remove(path("upper/x.txt"));
  }
}

// The input named through a union view of its own directory, the output
// by its real name, run by a user who may write the file but not the
// directory: no file can be made beside the output to show that the view
// is of its directory. Nothing else can show it, so the output is refused;
// written in place, it would be the input.
TEST_F(OtherMounts, AViewOfTheInputIsRefusedWhereNoFileBesideTheOutputCanShowIt) {
  const std::string unionfs = find_on_path("unionfs-fuse");
  if (unionfs.empty()) GTEST_SKIP() << "unionfs-fuse is not installed (Debian: unionfs-fuse)";
  const std::string setpriv = find_on_path("setpriv");
  if (geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  const std::string closed = closed_directory_above(dir.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(dir.path());
  std::filesystem::create_directory(path("real"));
  std::filesystem::create_directory(path("view"));
  write_bytes(path("real/in.txt"), INPUT_TEXT);
  ASSERT_EQ(chown(path("real/in.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path("real").c_str(), 0755), 0);
  mount_fuse({unionfs, "-o", "allow_other", "real", "view"}, "view");
  if (HasFatalFailure() || IsSkipped()) return;
  ToolResult result = checked(run_command(dir.path(), {setpriv, "--reuid=65534", "--regid=65534",
                                                       "--clear-groups", tool, "view/in.txt", "real/in.txt"}));
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("real/in.txt", line_end));
  EXPECT_EQ(read_bytes(path("real/in.txt")), INPUT_TEXT);
  undo_last();
  EXPECT_EQ(names_in(path("real")), std::vector<std::string>{"in.txt"});
}

// Views where no new file can be made beside the output, the input by its
// real name: uid 65534 writing through a bindfs view of a directory it may
// not write, and an overlay whose lower directory, the input's, is
// append-only (a file made there could not be removed again), both without
// locks. The output is refused, the input untouched. (`timeout`: a tool
// that wrote the input in place would read its own writes.)
TEST_F(OtherMounts, AnOutputThroughAViewWhereNoNewFileCanBeMadeIsRefused) {
  const std::string bindfs = find_on_path("bindfs");
  const std::string setpriv = find_on_path("setpriv");
  const std::string chattr = find_on_path("chattr");
  const std::string timeout = find_on_path("timeout");
  if (bindfs.empty() || setpriv.empty() || chattr.empty() || timeout.empty() || geteuid() != 0) {
    GTEST_SKIP() << "needs root, bindfs, setpriv, chattr and timeout";
  }
  const std::string closed = closed_directory_above(dir.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(dir.path());
  // Without locks, which a view may pass on to the real file: they would refuse the output first.
  const std::string faults = path("faults.so");
  std::filesystem::copy_file(DORVANEL_FAULT_LIBRARY, faults);
  const std::vector<std::string> no_locks = {find_on_path("env"), tool_preload_entry(faults), "DORVANEL_FAIL_LOCKS=1",
                                             "ASAN_OPTIONS=verify_asan_link_order=0"};
  {
    SCOPED_TRACE("bindfs, as uid 65534");
    std::filesystem::create_directory(path("real"));
    std::filesystem::create_directory(path("view"));
    write_bytes(path("real/in.txt"), INPUT_TEXT);
    ASSERT_EQ(chown(path("real/in.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("real").c_str(), 0755), 0);
    mount_fuse({bindfs, "-o", "allow_other", "real", "view"}, "view");
    if (HasFatalFailure() || IsSkipped()) return;
    std::vector<std::string> command = {timeout, "60", setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.insert(command.end(), no_locks.begin(), no_locks.end());
    command.insert(command.end(), {tool, "real/in.txt", "view/in.txt"});
    ToolResult result = checked(run_command(dir.path(), command));
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure("view/in.txt", line_end));
    EXPECT_EQ(read_bytes(path("real/in.txt")), INPUT_TEXT);
    undo_last();
    EXPECT_EQ(names_in(path("real")), std::vector<std::string>{"in.txt"});
  }
  {
    SCOPED_TRACE("an overlay over an append-only directory");
    for (const char* name : {"lower", "upper", "work", "merged"}) std::filesystem::create_directory(path(name));
    write_bytes(path("lower/in.txt"), INPUT_TEXT);
    const std::string options =
        "lowerdir=" + path("lower") + ",upperdir=" + path("upper") + ",workdir=" + path("work");
    if (mount("overlay", path("merged").c_str(), "overlay", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
    }
    undo_commands.push_back({path("merged")});
    ToolResult append_only = run_command(dir.path(), {chattr, "+a", "lower"});
    if (append_only.status != 0) GTEST_SKIP() << "no append-only directory here: " << append_only.errors;
    undo_commands.push_back({chattr, "-a", path("lower")});
    ASSERT_EQ(read_bytes(path("merged/in.txt")), INPUT_TEXT);
    std::vector<std::string> command = {timeout, "60"};
    command.insert(command.end(), no_locks.begin(), no_locks.end());
    command.insert(command.end(), {tool, "merged/in.txt", "lower/in.txt"});
    ToolResult result = checked(run_command(dir.path(), command));
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure("lower/in.txt", line_end));
    EXPECT_EQ(read_bytes(path("lower/in.txt")), INPUT_TEXT);
    EXPECT_EQ(names_in(path("lower")), std::vector<std::string>{"in.txt"});
  }
}

// Standard output appended to the input's own file, the input named
// through a union view of its directory: the view's numbers are its own,
// but a file made beside standard output's file shows beside the input's
// name. Nothing at all is said, and the input keeps its bytes.
TEST_F(OtherMounts, StandardOutputIsNeverTheInputThroughAUnionView) {
  std::vector<std::vector<std::string>> views;
  const std::string unionfs = find_on_path("unionfs-fuse");
  if (!unionfs.empty()) views.push_back({unionfs, "real=RW", "view"});
  const std::string mergerfs = find_on_path("mergerfs");
  if (!mergerfs.empty()) views.push_back({mergerfs, "real", "view"});
  if (views.empty()) GTEST_SKIP() << "neither unionfs-fuse nor mergerfs is installed (Debian: unionfs-fuse, mergerfs)";
  std::filesystem::create_directory(path("real"));
  std::filesystem::create_directory(path("view"));
  for (const std::vector<std::string>& view : views) {
    SCOPED_TRACE(view[0]);
    write_bytes(path("real/in.txt"), INPUT_TEXT);
    mount_fuse(view, "view");
    if (HasFatalFailure() || IsSkipped()) return;
    int appended = open(path("real/in.txt").c_str(), O_WRONLY | O_APPEND);
    int nothing = open("/dev/null", O_RDONLY);
    ASSERT_GE(appended, 0);
    pid_t run = start_tool(dir.path(), {"view/in.txt", "out.txt"}, nothing, appended, path("errors"));
    close(appended);
    close(nothing);
    EXPECT_EQ(exit_status(run), 8);
    EXPECT_EQ(read_bytes(path("errors")), "");
    undo_last();
    EXPECT_EQ(read_bytes(path("real/in.txt")), INPUT_TEXT);
    EXPECT_EQ(names_in(path("real")), std::vector<std::string>{"in.txt"});
    std::filesystem::remove(path("errors"));
  }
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
  undo_commands.push_back({path("merged")});
  ASSERT_EQ(read_bytes(path("merged/in.txt")), INPUT_TEXT);

  // The other way round a write through the merged view copies the file
  // up into the upper layer first, so the input is never reached.
  expect_refused("merged/in.txt", "lower/in.txt");
}

TEST_F(OtherMounts, TheInputThroughAnOverlayWithLayerBitsIsRefused) {
  // Layers on two file systems: the merged view sets the layer in the top
  // bits of its inode numbers (xino).
  if (!mount_tmpfs("lower") || !mount_tmpfs("upper") || !mount_tmpfs("second")) {
    GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  }
  std::filesystem::create_directories(path("upper/data"));
  std::filesystem::create_directories(path("upper/work"));
  std::filesystem::create_directories(path("merged"));
  std::filesystem::create_directories(path("read-only"));
  write_bytes(path("lower/in.txt"), INPUT_TEXT);
  const std::string writable = "lowerdir=" + path("lower") + ",upperdir=" + path("upper/data") +
                               ",workdir=" + path("upper/work") + ",xino=on";
  if (mount("overlay", path("merged").c_str(), "overlay", 0, writable.c_str()) != 0) {
    GTEST_SKIP() << "no overlay with xino=on here: " << std::strerror(errno);
  }
  undo_commands.push_back({path("merged")});
  // Read-only, of two lowers.
  const std::string two_lowers = "lowerdir=" + path("lower") + ":" + path("second") + ",xino=on";
  ASSERT_EQ(mount("overlay", path("read-only").c_str(), "overlay", MS_RDONLY, two_lowers.c_str()), 0)
      << std::strerror(errno);
  undo_commands.push_back({path("read-only")});
  ASSERT_EQ(read_bytes(path("merged/in.txt")), INPUT_TEXT);

  expect_refused("merged/in.txt", "lower/in.txt");
  expect_refused("read-only/in.txt", "lower/in.txt");
  // The other way round a write through the merged view copies the file
  // up first; the lower file is never written.
  ToolResult result = run({"lower/in.txt", "merged/in.txt"});
  EXPECT_TRUE(result.status == 8 || read_bytes(path("merged/in.txt")) == convert_by_run_rule(INPUT_TEXT))
      << result.output;
  EXPECT_EQ(read_bytes(path("lower/in.txt")), INPUT_TEXT);
}

// A loop device reads and writes its backing file; a file system mounted
// from one lives inside that file.
TEST_F(OtherMounts, ALoopDeviceAndItsBackingFileAreRefused) {
  const std::string losetup = find_on_path("losetup");
  const std::string mkfs = find_on_path("mkfs.ext4");
  if (losetup.empty() || mkfs.empty()) GTEST_SKIP() << "losetup or mkfs.ext4 is not installed";
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  std::string text;
  while (text.size() < 8192) text += INPUT_TEXT;
  write_bytes(path("img.txt"), text);
  std::string why;
  const std::string device = attach_loop(losetup, "img.txt", why);
  if (device.empty()) GTEST_SKIP() << why;

  expect_refused("img.txt", device, text);
  // A full path: a bare name would be completed into the device's directory.
  ToolResult from_device = run({device, directory + "/img.txt"});
  EXPECT_EQ(from_device.status, 8);
  EXPECT_EQ(from_device.output, banner(line_end) + open_failure(directory + "/img.txt", line_end));
  EXPECT_EQ(read_bytes(path("img.txt")), text);

  std::filesystem::create_directories(path("content"));
  write_bytes(path("content/in.txt"), INPUT_TEXT);
  ToolResult made = make_ext4_image(mkfs, "content", "fs.img", "4M");
  ASSERT_EQ(made.status, 0) << made.errors;
  const std::string image_device = attach_loop(losetup, "fs.img", why);
  ASSERT_NE(image_device, "") << why;
  if (!mount_ext4(image_device, "m")) GTEST_SKIP() << "no ext4 mount here: " << std::strerror(errno);
  ToolResult into_image = run({"m/in.txt", directory + "/fs.img"});
  EXPECT_EQ(into_image.status, 8);
  EXPECT_EQ(into_image.output, banner(line_end) + open_failure(directory + "/fs.img", line_end));
  EXPECT_EQ(read_bytes(path("m/in.txt")), INPUT_TEXT);
  // Nothing is made in the image before the refusal: its bytes, synced before and after, stay
  // (compared before the listing below, whose reading of the directory may change its access time).
  const std::string sync = find_on_path("sync");
  ASSERT_EQ(run_command(dir.path(), {sync, "-f", "m"}).status, 0);
  const std::string image_before = read_bytes(path("fs.img"));
  ToolResult result = run({"fs.img", "m/out.txt"});
  EXPECT_EQ(result.status, 8);
  ASSERT_EQ(run_command(dir.path(), {sync, "-f", "m"}).status, 0);
  EXPECT_PRED_FORMAT2(same_bytes, read_bytes(path("fs.img")), image_before) << "the input did not change";
  EXPECT_EQ(names_in(path("m")), (std::vector<std::string>{"in.txt", "lost+found"}))
      << "no new file is left in the image";
  umount2(path("m").c_str(), 0);
  undo_commands.pop_back();
  const std::string fsck = find_on_path("e2fsck");
  if (!fsck.empty()) {
    ToolResult check = run_command(dir.path(), {fsck, "-fn", "fs.img"});
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// The same refusal when the paths are answers to the questions: the
// image's directory is checked before anything is made there, and the
// image's bytes stay (the answers are read in the same run, so nothing
// found before the first question may stand in for the check).
TEST_F(OtherMounts, ARefusedNewOutputInALoopImageTriedByAnswersLeavesTheImageAsItWas) {
  const std::string losetup = find_on_path("losetup");
  const std::string mkfs = find_on_path("mkfs.ext4");
  if (losetup.empty() || mkfs.empty()) GTEST_SKIP() << "losetup or mkfs.ext4 is not installed";
  std::filesystem::create_directories(path("content"));
  write_bytes(path("content/in.txt"), INPUT_TEXT);
  ToolResult made = make_ext4_image(mkfs, "content", "fs.img", "4M");
  ASSERT_EQ(made.status, 0) << made.errors;
  std::string why;
  const std::string image_device = attach_loop(losetup, "fs.img", why);
  if (image_device.empty()) GTEST_SKIP() << why;
  if (!mount_ext4(image_device, "m")) GTEST_SKIP() << "no ext4 mount here: " << std::strerror(errno);
  // ext4 records where it is mounted at the first open of a file in it: done before the bytes are taken.
  ASSERT_EQ(read_bytes(path("m/in.txt")), INPUT_TEXT);
  const std::string sync = find_on_path("sync");
  ASSERT_EQ(run_command(dir.path(), {sync, "-f", "m"}).status, 0);
  const std::string image_before = read_bytes(path("fs.img"));
  // Each output refused and asked for again, until the answers end.
  ToolResult result = answer_from_file("fs.img\nm/out.txt\nm/in.txt\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               open_retry("m/out.txt") + output_prompt(line_end) + open_retry("m/in.txt") +
                               output_prompt(line_end));
  ASSERT_EQ(run_command(dir.path(), {sync, "-f", "m"}).status, 0);
  EXPECT_PRED_FORMAT2(same_bytes, read_bytes(path("fs.img")), image_before) << "the input did not change";
  EXPECT_EQ(names_in(path("m")), (std::vector<std::string>{"in.txt", "lost+found"}))
      << "no new file is left in the image";
  EXPECT_EQ(read_bytes(path("m/in.txt")), INPUT_TEXT);
}

// An image inside an image, each mounted from the one it lies in, the
// input in the inner one: the outer image holds the input too, and is
// refused as an output as the inner one is.
TEST_F(OtherMounts, AnImageHoldingTheInputThroughAnotherImageIsRefused) {
  const std::string losetup = find_on_path("losetup");
  const std::string mkfs = find_on_path("mkfs.ext4");
  if (losetup.empty() || mkfs.empty()) GTEST_SKIP() << "losetup or mkfs.ext4 is not installed";
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(path("inner"));
  std::filesystem::create_directories(path("outer"));
  write_bytes(path("inner/in.txt"), INPUT_TEXT);
  ToolResult inner = make_ext4_image(mkfs, "inner", "outer/inner.img", "4M");
  ASSERT_EQ(inner.status, 0) << inner.errors;
  ToolResult outer = make_ext4_image(mkfs, "outer", "outer.img", "16M");
  ASSERT_EQ(outer.status, 0) << outer.errors;
  // Each image attached and mounted in turn: the outer at m, the inner (in m) at n.
  for (const auto& [image, at] : {std::pair<std::string, std::string>{"outer.img", "m"}, {"m/inner.img", "n"}}) {
    std::string why;
    const std::string device = attach_loop(losetup, image, why);
    if (device.empty()) GTEST_SKIP() << why;
    if (!mount_ext4(device, at)) GTEST_SKIP() << "no ext4 mount here: " << std::strerror(errno);
  }
  ASSERT_EQ(read_bytes(path("n/in.txt")), INPUT_TEXT);
  const std::string image_before = read_bytes(path("outer.img"));
  for (const std::string& image : {directory + "/m/inner.img", directory + "/outer.img"}) {
    ToolResult result = run({"n/in.txt", image});
    EXPECT_EQ(result.status, 8) << image;
    EXPECT_EQ(result.output, banner(line_end) + open_failure(image, line_end));
  }
  EXPECT_EQ(read_bytes(path("n/in.txt")), INPUT_TEXT);
  EXPECT_EQ(status_of(path("outer.img")).st_size, static_cast<off_t>(image_before.size()));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"inner", "m", "n", "outer", "outer.img"}));
}

// A block device is never an output, named in full or completed from the
// input's directory (/dev/stdin completes a bare name into /dev): the disk
// or the partition would be written over.
TEST_F(OtherMounts, ABlockDeviceIsNeverAnOutput) {
  const std::string losetup = find_on_path("losetup");
  if (losetup.empty()) GTEST_SKIP() << "losetup is not installed";
  std::string disk;
  while (disk.size() < 65536) disk += "a sector of a disk that must stay as it is\n";
  disk.resize(65536);  // whole sectors: the device shows no part of one
  write_bytes(path("disk.img"), disk);
  // The device this test made, and no other.
  std::string why;
  const std::string device = attach_loop(losetup, "disk.img", why);
  if (device.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
  write_bytes(path("in.txt"), INPUT_TEXT);

  struct Case {
    std::string input, output;
    ToolInput standard_input;
  };
  for (const Case& c : {Case{"/dev/stdin", device.substr(5), {ToolInput::PIPE, INPUT_TEXT, {}}},
                        Case{"in.txt", device, {}}}) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    ToolResult result = run({c.input, c.output}, c.standard_input);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure(device, line_end));
    EXPECT_TRUE(read_bytes(device) == disk) << "the device was written";
    EXPECT_TRUE(read_bytes(path("disk.img")) == disk) << "the image was written";
  }
}

// Two different files on two file systems that happen to agree in inode
// number, size and time are two files.
TEST_F(OtherMounts, FilesOnTwoFileSystemsWithTheSameInodeNumberAreTwoFiles) {
  if (!mount_tmpfs("a") || !mount_tmpfs("b")) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  write_bytes(path("a/in.txt"), INPUT_TEXT);
  write_bytes(path("b/in.txt"), INPUT_TEXT);
  const struct timespec times[2] = {{1766000000, 123456789}, {1766000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("a/in.txt").c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, path("b/in.txt").c_str(), times, 0), 0);
  const struct stat a = status_of(path("a/in.txt"));
  const struct stat b = status_of(path("b/in.txt"));
  ASSERT_FALSE(HasFailure());
  if (a.st_ino != b.st_ino) GTEST_SKIP() << "the two fresh file systems gave other inode numbers here";
  // The file seen as the output holds the exact conversion: where the output
  // was the input by another name, nothing of the input was lost.
  expect_converted(dir.path(), "a/in.txt", "b/in.txt", INPUT_TEXT);
  EXPECT_EQ(read_bytes(path("b/in.txt")), convert_by_run_rule(INPUT_TEXT));
  EXPECT_EQ(read_bytes(path("a/in.txt")), INPUT_TEXT);
}

}  // namespace
