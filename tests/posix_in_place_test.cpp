// An existing output that a new file cannot stand in for is written in
// place, once the whole conversion is there: the file opened takes the
// bytes and keeps its inode, owner, group and mode, and nothing is left
// beside it. One row for each fact that makes it so, each made on a file
// system that shows it; a row the machine cannot make is not tried, and
// the test says which.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/directory_names.h"
#include "support/file_status.h"
#include "support/mounted_image.h"
#include "support/mounting_fixture.h"
#include "support/other_user.h"
#include "support/run_rule_model.h"

namespace {

const std::string INPUT_TEXT = "one\ntwo\n\n\nthree\n";
const std::string OLD_OUTPUT = "the old output\n";
constexpr uid_t OTHER = 65534;

// Where a row's fact is made, and what its run is checked for.
struct Place {
  ScratchDirectory scratch;
  std::optional<ScratchDirectory> reachable;  // the tool's copy, for a run as another user
  std::optional<MountedImage> image;
  std::string where;  // the directory the tool runs in, holding in.txt and the output
  std::string output = "out.txt";
  std::string takes_the_bytes;  // the file written in place: the output, unless the row says
  bool new_output = false;      // no file to keep: only the bytes are checked
  ToolInput tool_input;
  std::vector<std::string> started_by;  // a run as another user
  std::vector<std::string> names;       // what `where` holds after the run, where the row says
  std::function<void()> afterwards;     // the row's own checks
  std::string refusal;                  // why the fact cannot be made here
};

struct Fact {
  const char* what;
  // Makes the fact in `place`, or says in its refusal why it cannot.
  std::function<void(Place&)> make;
};

class InPlace : public MountingTest {
 protected:
  // in.txt and the old output in the place's own directory.
  static void in_scratch(Place& place) {
    place.where = std::filesystem::canonical(place.scratch.path()).string();
    write_bytes(place.where + "/in.txt", INPUT_TEXT);
    write_bytes(place.where + "/out.txt", OLD_OUTPUT);
  }

  // A directory the tool, run as another user, may not write (mode
  // 0555), or an output's owner it may not give a new file (root's).
  static void as_other_user(Place& place, uid_t file_owner, mode_t directory_mode) {
    const std::string setpriv = find_on_path("setpriv");
    if (geteuid() != 0 || setpriv.empty()) {
      place.refusal = "needs root and setpriv to run as another user";
      return;
    }
    place.reachable.emplace();
    const std::string closed = closed_directory_above(place.reachable->path(), OTHER);
    if (!closed.empty()) {
      place.refusal = "uid 65534 cannot reach the scratch directory through " + closed;
      return;
    }
    place.started_by = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                        reachable_tool_copy(place.reachable->path())};
    in_scratch(place);
    const std::string out = place.where + "/out.txt";
    ASSERT_EQ(chown(out.c_str(), file_owner, file_owner), 0);
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    ASSERT_EQ(chown(place.where.c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(chmod(place.where.c_str(), directory_mode), 0);
    place.names = {"in.txt", "out.txt"};
    const std::string where = place.where;
    place.afterwards = [where] { ASSERT_EQ(chmod(where.c_str(), 0700), 0); };
  }

  // An append-only directory `kept` on a file system of its own, holding
  // in.txt and the old output.
  void in_append_only_directory(Place& place) {
    place.image.emplace(place.scratch.path(), "ext4", "ext4", std::vector<std::string>{"-q"}, 16);
    place.refusal = place.image->refusal();
    if (!place.refusal.empty()) return;
    const std::string chattr = find_on_path("chattr");
    place.where = place.image->path() + "/kept";
    std::filesystem::create_directory(place.where);
    write_bytes(place.where + "/in.txt", INPUT_TEXT);
    write_bytes(place.where + "/out.txt", OLD_OUTPUT);
    ToolResult flagged = run_command(place.image->path(), {chattr, "+a", "kept"});
    if (flagged.status != 0) {
      place.refusal = "no append-only directory here: " + flagged.errors;
      return;
    }
    undo_commands.push_back({chattr, "-a", place.where});
  }
};

TEST_F(InPlace, EveryOutputANewFileCannotStandInForIsWrittenInPlace) {
  const std::vector<Fact> facts = {
      {"more than one hard link: both names see the new bytes",
       [](Place& place) {
         in_scratch(place);
         ASSERT_EQ(link((place.where + "/out.txt").c_str(), (place.where + "/other.txt").c_str()), 0);
         place.names = {"in.txt", "other.txt", "out.txt"};
         const std::string other = place.where + "/other.txt";
         place.afterwards = [other] { EXPECT_EQ(read_bytes(other), convert_by_run_rule(INPUT_TEXT)); };
       }},
      {"an access list of its own, which a new file would lose",
       [](Place& place) {
         const std::string setfacl = find_on_path("setfacl");
         if (setfacl.empty()) {
           place.refusal = "setfacl is not installed (Debian: acl)";
           return;
         }
         in_scratch(place);
         ToolResult set = run_command(place.where, {setfacl, "-m", "u:65534:rw", "out.txt"});
         if (set.status != 0) place.refusal = "no access lists on this file system: " + set.errors;
       }},
      {"an access list that cannot be read, never taken for none",
       [](Place& place) {
         in_scratch(place);
         place.tool_input.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY),
                                         "DORVANEL_FAULT_PATH=" + place.where + "/out.txt",
                                         "DORVANEL_FAIL_XATTR=system.posix_acl_access",
                                         "ASAN_OPTIONS=verify_asan_link_order=0"};
       }},
      {"a directory the tool may not write",
       [](Place& place) { as_other_user(place, OTHER, 0555); }},
      {"an owner the tool may not give a new file",
       [](Place& place) { as_other_user(place, 0, 0777); }},
      {"a file mounted over the output: the file shown takes the bytes, the one under it is not touched",
       [this](Place& place) {
         if (geteuid() != 0) {
           place.refusal = "needs root to mount a file over another";
           return;
         }
         in_scratch(place);
         const std::string out = place.where + "/out.txt";
         const std::string shown = place.where + "/shown.txt";
         write_bytes(shown, "what the mount shows\n");
         if (mount(shown.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) != 0) {
           place.refusal = "no bind mount here: " + std::string(std::strerror(errno));
           return;
         }
         undo_commands.push_back({out});
         place.takes_the_bytes = shown;
         place.names = {"in.txt", "out.txt", "shown.txt"};
         place.afterwards = [this, out] {
           ASSERT_EQ(umount2(out.c_str(), 0), 0);
           undo_commands.pop_back();
           EXPECT_EQ(read_bytes(out), OLD_OUTPUT) << "the file under the mount is not touched";
         };
       }},
      {"an append-only directory, where no new file could take the name",
       [this](Place& place) {
         in_append_only_directory(place);
         place.names = {"in.txt", "out.txt"};
       }},
      {"a new output in an append-only directory, made under its own name",
       [this](Place& place) {
         in_append_only_directory(place);
         place.output = "new.txt";
         place.new_output = true;
         place.names = {"in.txt", "new.txt", "out.txt"};
       }},
      {"a file system with no free inode for a new file",
       [](Place& place) {
         place.image.emplace(place.scratch.path(), "ext4", "ext4", std::vector<std::string>{"-q", "-N", "32"}, 16);
         place.refusal = place.image->refusal();
         if (!place.refusal.empty()) return;
         place.where = place.image->path();
         write_bytes(place.where + "/in.txt", INPUT_TEXT);
         write_bytes(place.where + "/out.txt", OLD_OUTPUT);
         for (int i = 0; i < 1000; ++i) {
           int fd = open((place.where + "/filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
           if (fd < 0) {
             ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
             break;
           }
           close(fd);
         }
       }},
  };

  std::string not_tried;
  for (const Fact& fact : facts) {
    SCOPED_TRACE(fact.what);
    // What the row mounted or flagged is undone before its place is removed.
    const std::size_t undone_before = undo_commands.size();
    auto undo_the_row = [&] {
      while (undo_commands.size() > undone_before) undo_last();
    };
    Place place;
    fact.make(place);
    if (HasFatalFailure()) return undo_the_row();
    if (!place.refusal.empty()) {
      not_tried += std::string("\n  ") + fact.what + ": " + place.refusal;
      undo_the_row();
      continue;
    }
    const std::string output = place.where + "/" + place.output;
    if (place.takes_the_bytes.empty()) place.takes_the_bytes = output;
    struct stat before = {};
    if (!place.new_output) before = status_of(place.takes_the_bytes);

    expect_converted(place.where, "in.txt", place.output, INPUT_TEXT, place.tool_input, place.started_by);
    EXPECT_EQ(read_bytes(place.takes_the_bytes), convert_by_run_rule(INPUT_TEXT));
    if (!place.new_output) {
      const struct stat after = status_of(place.takes_the_bytes);
      EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced by a new file";
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    if (!place.names.empty()) {
      EXPECT_EQ(names_in(place.where), place.names);
    }
    if (place.afterwards) place.afterwards();
    undo_the_row();
    if (HasFatalFailure()) return;
  }
  if (!not_tried.empty()) GTEST_SKIP() << "not tried here:" << not_tried;
}

}  // namespace
