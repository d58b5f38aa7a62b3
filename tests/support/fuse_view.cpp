#include "support/fuse_view.h"

#include <unistd.h>

#include "tool_runner.h"

std::string mount_fuse_view(const std::string& directory, const std::vector<std::string>& command,
                            const std::string& view, std::vector<std::string>& unmount) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
  std::string fusermount = find_on_path("fusermount3");
  if (fusermount.empty()) fusermount = find_on_path("fusermount");
  // Without a way to unmount, the view would outlive the test.
  if (fusermount.empty()) return "no fusermount3 or fusermount to unmount with";
  ToolResult mounted = run_command(directory, command);
  if (mounted.status != 0) return command[0] + " could not mount here: " + mounted.errors;
  unmount = {fusermount, "-u", view};
  return "";
}
