// Same-file identity, POSIX. No comparison of status can see every alias
// (a FUSE view that numbers its own inodes, stale attributes in a view's
// cache): what it misses, the way outputs are written makes harmless (an
// existing output is never emptied before the input has been read).
#include "platform/same_file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/ending.h"
#include "platform/file_open_posix.h"
#include "platform/output_names_posix.h"
#include "platform/output_place_posix.h"
#include "platform/views_posix.h"

namespace {

FileIdentity identity_of(int fd, const struct stat& status) {
  return identity_of(status, is_seen_through_view(fd));
}

// What standard output is, asked once: the file a descriptor is open on,
// and the file system it is seen through, stay what they are for the
// whole run (the tool never changes its descriptor 1).
struct StandardOutput {
  bool asked = false;
  int error = 0;  // of fstat, 0 when it told
  struct stat status;
  bool regular = false;
  bool view_asked = false;
  bool through_view = false;
};
StandardOutput standard_output;

const StandardOutput& standard_output_status() {
  if (!standard_output.asked) {
    standard_output.asked = true;
    standard_output.error = fstat(STDOUT_FILENO, &standard_output.status) == 0 ? 0 : errno;
    standard_output.regular = standard_output.error == 0 && S_ISREG(standard_output.status.st_mode);
  }
  return standard_output;
}

bool standard_output_through_view() {
  if (!standard_output.view_asked) {
    standard_output.view_asked = true;
    standard_output.through_view = is_seen_through_view(STDOUT_FILENO);
  }
  return standard_output.through_view;
}

// True when standard output writes to a regular file that may be the
// file `identity` tells (asked only then).
template <typename Identity>
bool is_standard_output_identity(Identity identity, WhenUntold untold) {
  const StandardOutput& output = standard_output_status();
  if (output.error != 0) return output.error != EBADF && untold == WhenUntold::REFUSE;
  return output.regular &&
         may_be_same_file(identity(), identity_of(output.status, standard_output_through_view()));
}

bool lies_in(const struct stat& a, const struct stat& b, int depth);

// True when the loop device `device` reads and writes the file `file`, or
// a file stored in it (an image inside the image).
bool loop_device_backed_by(dev_t device, const struct stat& file, int depth) {
  struct stat backing;
  return loop_backing_file(device, backing) &&
         (is_same_file(identity_of(backing), identity_of(file)) || lies_in(backing, file, depth - 1));
}

// No chain of images mounted one from another is deeper; a loop of them ends here too.
constexpr int DEEPEST_IMAGE_CHAIN = 16;

// True when one of the two files is stored in the other through loop
// devices: `a` is such a device, or lies on a file system mounted from
// one, whose file is `b` or is itself stored in `b`.
bool lies_in(const struct stat& a, const struct stat& b, int depth = DEEPEST_IMAGE_CHAIN) {
  return depth > 0 && ((S_ISBLK(a.st_mode) && loop_device_backed_by(a.st_rdev, b, depth)) ||
                       loop_device_backed_by(a.st_dev, b, depth));
}

// True when standard output writes to a regular file that a view (of its
// own directory, a union mount) shows under `name`, with numbers of its
// own that no status can match: the two have one last name, one of them
// is seen through a view, and a fresh file made beside standard output's
// file shows beside `name` too. Where no such file can be made, a view
// that may be it is taken to be it.
bool is_standard_output_viewed_as(const char* name) {
  std::string output_path, output_directory, output_name, directory, last_name;
  if (!standard_output_status().regular || !path_of_open_file(STDOUT_FILENO, output_path) ||
      !split_last_name(output_path, output_directory, output_name) ||
      !split_last_name(name, directory, last_name) || output_name != last_name ||
      (!standard_output_through_view() && !is_named_through_view(name))) {
    return false;
  }
  OwnedFile beside_output = open_directory(output_directory);
  OwnedFile beside_name = open_directory(directory);
  if (!beside_output.is_open() || !beside_name.is_open()) return true;
  EndingsHeld held;
  std::string fresh;
  OwnedFile made(make_fresh_file(static_cast<int>(beside_output.handle), S_IRUSR | S_IWUSR, fresh));
  if (!made.is_open()) return true;
  struct stat entry;
  bool shows = fstatat(static_cast<int>(beside_name.handle), fresh.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  unlinkat(static_cast<int>(beside_output.handle), fresh.c_str(), 0);
  return shows;
}

}  // namespace

FileIdentity identity_of(const struct stat& status, bool through_view) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.through_view = through_view;
  return identity;
}

bool is_standard_output_file(int fd, const struct stat& status, WhenUntold untold) {
  return is_standard_output_identity([&] { return identity_of(fd, status); }, untold);
}

// Nothing to ask of `name` when standard output is no regular file.
bool is_standard_output_named(const char* name) {
  struct stat status;
  return standard_output_status().regular && stat(name, &status) == 0 && S_ISREG(status.st_mode) &&
         (is_standard_output_identity([&] { return identity_of(status, is_named_through_view(name)); },
                                      WhenUntold::ALLOW) ||
          is_standard_output_viewed_as(name));
}

bool is_refused_output(const struct stat& output, bool output_through_view, const struct stat& input,
                       bool input_through_view) {
  FileIdentity output_identity = identity_of(output, output_through_view);
  return may_be_same_file(output_identity, identity_of(input, input_through_view)) ||
         lies_in(output, input) || lies_in(input, output) ||
         is_standard_output_identity([&] { return output_identity; }, WhenUntold::REFUSE);
}
