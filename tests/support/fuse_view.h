// A FUSE view mounted for a test, by a command of the test's choosing
// (bindfs, unionfs-fuse, mergerfs), with the way to unmount it.
//
// A file unlinked or renamed over while it is open through such a view
// lives on in the real directory as `.fuse_hidden*` until the view's
// program is told the file was let go, which may come after the program
// that held it has ended. The program removes those files when the view is
// unmounted and it ends, so the view runs in the foreground as the test's
// own child, and unmounting waits for it to end: after that the real
// directory holds what the run left, and nothing of the view's.
#ifndef DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_
#define DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct FuseView {
  std::string mount_point;  // as the command named it, from its directory
  std::string directory;    // where the command ran
  std::string fusermount;   // what unmounts it
  pid_t program = -1;       // the view's program, running until unmounted
  int messages = -1;        // the read end of its standard output and error
};

// Runs `command` (a program that takes -f to stay in the foreground) in
// `directory` to mount a view at `view`. Empty when it is mounted, with
// `mounted` saying how to undo it; else why it could not be (the test then
// skips, saying so).
std::string mount_fuse_view(const std::string& directory, const std::vector<std::string>& command,
                            const std::string& view, FuseView& mounted);

// Unmounts the view and waits for its program to end. Empty when it
// unmounted at once; else why not (the view is then unmounted lazily and
// its program stopped all the same, so that no test leaves it behind).
std::string unmount_fuse_view(FuseView& mounted);

#endif  // DORVANEL_TESTS_SUPPORT_FUSE_VIEW_H_
