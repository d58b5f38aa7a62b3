// A file system of the test's own: an image file in the test's scratch
// directory, made by mkfs and mounted through a loop device for as long as
// the object lives. Tests that need one skip, saying why, where the
// machine refuses (no root, no loop devices, no such file system).
//
// For as long as it lives the test process is in a mount namespace of its
// own, so that no other program holds the file system: one started in a
// namespace of its own meanwhile (unshare, sbuild, autopkgtest, a service)
// would keep a copy of the mount, and so the file system itself, after the
// test unmounted it; mounted again, the device would give that same file
// system back, not the one the image then holds.
#ifndef DORVANEL_TESTS_SUPPORT_MOUNTED_IMAGE_H_
#define DORVANEL_TESTS_SUPPORT_MOUNTED_IMAGE_H_

#include <string>
#include <vector>

class MountedImage {
 public:
  // Makes `directory`/`name`.img of `size_mib` MiB with mkfs.`type` and
  // `mkfs_options`, and mounts it at `directory`/`name`.
  MountedImage(const std::string& directory, const std::string& name, const std::string& type,
               const std::vector<std::string>& mkfs_options, int size_mib);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  // Empty once mounted; else why it could not be.
  const std::string& refusal() const { return refusal_; }
  // The mount point.
  const std::string& path() const { return mount_point_; }
  const std::string& device() const { return device_; }

  // Unmounts and mounts the image again (a journal is replayed then).
  // False, with refusal() saying why, when it cannot.
  bool remount();

 private:
  std::string directory_, image_, mount_point_, type_, device_, refusal_;
  bool mounted_ = false;
  int outer_namespace_ = -1, outer_directory_ = -1;  // what the process goes back to
  int outer_root_ = -1;  // and its root: a chroot's (a test bed's), not the namespace's
};

#endif  // DORVANEL_TESTS_SUPPORT_MOUNTED_IMAGE_H_
