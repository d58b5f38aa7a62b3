// A FUSE view mounted for a test, by a command of the test's choosing
// (bindfs, unionfs-fuse), with the way to unmount it.
#ifndef DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_
#define DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_

#include <string>
#include <vector>

// Runs `command` in `directory` to mount a view at `view`. Empty when it
// is mounted, with the command that unmounts it in `unmount`; else why it
// could not be (the test then skips, saying so).
std::string mount_fuse_view(const std::string& directory, const std::vector<std::string>& command,
                            const std::string& view, std::vector<std::string>& unmount);

#endif  // DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_
