#include "support/mounted_image.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tool_runner.h"

MountedImage::MountedImage(const std::string& directory, const std::string& name,
                           const std::string& type, const std::vector<std::string>& mkfs_options,
                           int size_mib)
    : directory_(directory), image_(directory + "/" + name + ".img"),
      mount_point_(directory + "/" + name), type_(type) {
  if (geteuid() != 0) {
    refusal_ = "needs root to mount an image";
    return;
  }
  const std::string mkfs = find_on_path("mkfs." + type);
  const std::string losetup = find_on_path("losetup");
  if (mkfs.empty() || losetup.empty()) {
    refusal_ = "mkfs." + type + " or losetup is not installed";
    return;
  }
  outer_namespace_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  outer_directory_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The root by /proc, not by "/": under qemu-user "/" names the target's
  // library root, and going back there would run every later test in it.
  outer_root_ = open("/proc/self/root", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (outer_namespace_ < 0 || outer_directory_ < 0 || outer_root_ < 0 || unshare(CLONE_NEWNS) != 0) {
    refusal_ = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
    return;
  }
  // Nothing mounted here is shown to the namespace the process came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refusal_ = std::string("no private mounts here: ") + std::strerror(errno);
    return;
  }
  std::filesystem::create_directories(mount_point_);
  write_bytes(image_, "");
  std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(size_mib) << 20);
  std::vector<std::string> format = {mkfs};
  format.insert(format.end(), mkfs_options.begin(), mkfs_options.end());
  format.push_back(image_);
  ToolResult made = run_command(directory_, format);
  if (made.status != 0) {
    refusal_ = "mkfs." + type + " failed: " + made.errors + made.output;
    return;
  }
  ToolResult attached = run_command(directory_, {losetup, "--find", "--show", image_});
  if (attached.status != 0) {
    refusal_ = "no loop device here: " + attached.errors;
    return;
  }
  device_ = attached.output.substr(0, attached.output.find('\n'));
  if (mount(device_.c_str(), mount_point_.c_str(), type_.c_str(), 0, nullptr) != 0) {
    refusal_ = "no " + type_ + " mount here: " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

MountedImage::~MountedImage() {
  if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  if (!device_.empty()) run_command(directory_, {find_on_path("losetup"), "-d", device_});
  if (outer_namespace_ >= 0 && outer_directory_ >= 0 && outer_root_ >= 0) {
    // Going back puts the process at the namespace's root, outside any
    // chroot it ran in (a test bed's): it goes back to its own root and
    // directory. A process left in this namespace would run every later
    // test in it.
    if (setns(outer_namespace_, CLONE_NEWNS) != 0 || fchdir(outer_root_) != 0 || chroot(".") != 0 ||
        fchdir(outer_directory_) != 0) {
      std::abort();
    }
  }
  if (outer_namespace_ >= 0) close(outer_namespace_);
  if (outer_directory_ >= 0) close(outer_directory_);
  if (outer_root_ >= 0) close(outer_root_);
}

bool MountedImage::remount() {
  if (umount2(mount_point_.c_str(), 0) != 0) {
    refusal_ = std::string("could not unmount: ") + std::strerror(errno);
    return false;
  }
  mounted_ = false;
  if (mount(device_.c_str(), mount_point_.c_str(), type_.c_str(), 0, nullptr) != 0) {
    refusal_ = std::string("could not mount again: ") + std::strerror(errno);
    return false;
  }
  mounted_ = true;
  return true;
}
