// The fixture of black-box tests that mount things in their scratch
// directory (tmpfs, overlays, FUSE views, loop devices, bind mounts): what
// they mount is undone at the end, the last first, so that nothing of the
// scratch directory is removed through a mount. A FUSE view is undone by
// unmounting it and waiting for its program to end, which removes the
// `.fuse_hidden*` files it kept: a test that lists a view's real directory
// undoes the view first (undo_last), as only then is the listing settled.
#ifndef DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_
#define DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/blackbox_fixture.h"
#include "support/fuse_view.h"

class MountingTest : public BlackBoxTest {
 protected:
  void TearDown() override {
    while (!undo_commands.empty()) undo_last();
  }

  // Undoes the last thing mounted or attached.
  void undo_last() {
    const std::vector<std::string> undo = undo_commands.back();
    undo_commands.pop_back();
    if (undo.size() == 2 && undo[0] == FUSE_VIEW) {
      FuseView view = fuse_views.back();
      fuse_views.pop_back();
      const std::string refusal = unmount_fuse_view(view);
      EXPECT_EQ(refusal, "") << "something of the test still holds the view";
    } else if (undo.size() == 1) {
      umount2(undo[0].c_str(), MNT_DETACH);
    } else {
      run_command(dir.path(), undo);
    }
  }

  // Mounts a FUSE view with `command`, run in the scratch directory; skips
  // the test, saying why, where that cannot be done.
  void mount_fuse(const std::vector<std::string>& command, const std::string& view) {
    FuseView mounted;
    const std::string refusal = mount_fuse_view(dir.path(), command, view, mounted);
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    fuse_views.push_back(mounted);
    undo_commands.push_back({FUSE_VIEW, mounted.mount_point});
  }

  // Mounts a tmpfs of `size` at `name` in the scratch directory; false
  // (errno saying why) where the machine refuses it.
  bool mount_tmpfs(const std::string& name, const std::string& size = "8m") {
    std::filesystem::create_directories(path(name));
    if (mount("tmpfs", path(name).c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
    undo_commands.push_back({path(name)});
    return true;
  }

  // Attaches `image` in the scratch directory to a new loop device with
  // `losetup`, detached at the end: the device, or "" with the reason in `why`.
  std::string attach_loop(const std::string& losetup, const std::string& image, std::string& why) {
    ToolResult attached = run_command(dir.path(), {losetup, "--find", "--show", image});
    if (attached.status != 0) {
      why = "no loop device here: " + attached.errors;
      return "";
    }
    const std::string device = attached.output.substr(0, attached.output.find('\n'));
    undo_commands.push_back({losetup, "-d", device});
    return device;
  }

  // Mounts the ext4 file system of `device` at `name` in the scratch
  // directory; false (errno saying why) where the machine refuses it.
  bool mount_ext4(const std::string& device, const std::string& name) {
    std::filesystem::create_directories(path(name));
    if (mount(device.c_str(), path(name).c_str(), "ext4", 0, nullptr) != 0) return false;
    undo_commands.push_back({path(name)});
    return true;
  }

  // What to undo at the end, last first: a command, a mount point alone to
  // unmount, or FUSE_VIEW and the mount point of the last of fuse_views.
  std::vector<std::vector<std::string>> undo_commands;
  static constexpr const char* FUSE_VIEW = "a FUSE view";
  std::vector<FuseView> fuse_views;
};

#endif  // DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_
