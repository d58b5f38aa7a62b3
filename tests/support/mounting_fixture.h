// The fixture of black-box tests that mount things in their scratch
// directory (tmpfs, overlays, FUSE views, loop devices, bind mounts): what
// they mount is undone at the end, the last first, so that nothing of the
// scratch directory is removed through a mount.
#ifndef DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_
#define DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_

#include <sys/mount.h>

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
    const std::vector<std::string>& undo = undo_commands.back();
    if (undo.size() == 1) {
      umount2(undo[0].c_str(), MNT_DETACH);
    } else {
      run_command(dir.path(), undo);
    }
    undo_commands.pop_back();
  }

  // Mounts a FUSE view with `command`, run in the scratch directory; skips
  // the test, saying why, where that cannot be done.
  void mount_fuse(const std::vector<std::string>& command, const std::string& view) {
    std::vector<std::string> unmount;
    const std::string refusal = mount_fuse_view(dir.path(), command, view, unmount);
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    undo_commands.push_back(unmount);
  }

  // What to undo at the end, last first: a command, or a mount point alone to unmount.
  std::vector<std::vector<std::string>> undo_commands;
};

#endif  // DORVANEL_TESTS_SUPPORT_MOUNTING_FIXTURE_H_
