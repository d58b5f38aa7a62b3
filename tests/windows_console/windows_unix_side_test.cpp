// The Windows tool under Wine in what only the Unix side can set up: a
// small drive (a tmpfs mounted in the scratch directory, which Wine shows
// on Z:), a drive with no free inode, a symbolic link to nothing, and a
// relay trace of the calls the tool makes.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/directory_names.h"
#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

const std::string LINE_END = "\r\n";  // the tool's standard output is a text stream

class WindowsFromUnix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_on_path("wine").empty()) GTEST_SKIP() << "Wine is not installed";
  }
  void TearDown() override {
    if (mounted_) umount2(small_drive().c_str(), MNT_DETACH);
  }

  // Mounts a tmpfs with `options` on `small` in the scratch directory; a
  // reason to skip when it cannot be.
  std::string mount_small_drive(const std::string& options) {
    std::filesystem::create_directory(small_drive());
    if (mount("tmpfs", small_drive().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("no tmpfs can be mounted here (") + std::strerror(errno) + ")";
    }
    mounted_ = true;
    return "";
  }
  std::string small_drive() const { return dir / "small"; }

  ToolResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {DORVANEL_WINE_RUN, DORVANEL_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ToolInput input;
    input.environment = environment;
    return run_command(dir.path(), command, input);
  }

  ScratchDirectory dir;
  bool mounted_ = false;
};

ino_t inode_of(const std::string& path) {
  struct stat status = {};
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// `count` lines of "a": 2 bytes each, 3 converted.
std::string lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "a\n";
  return text;
}

TEST_F(WindowsFromUnix, AFullDriveLeavesAnOutputWrittenInPlaceWhole) {
  // 1 MiB: the old 300 KiB output and the 600 KiB conversion beside it fit,
  // the output grown to the conversion's size does not.
  const std::string reason = mount_small_drive("size=1m");
  if (!reason.empty()) GTEST_SKIP() << reason;
  const std::string old_bytes(300 * 1024, 'o');
  write_bytes(dir / "in.txt", lines(200 * 1024));
  write_bytes(small_drive() + "/out.txt", old_bytes);
  ASSERT_EQ(link((small_drive() + "/out.txt").c_str(), (small_drive() + "/other.txt").c_str()), 0);
  ToolResult result = run({"in.txt", "small\\out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(LINE_END) + write_failure("small\\out.txt", LINE_END));
  EXPECT_TRUE(read_bytes(small_drive() + "/out.txt") == old_bytes) << "the old output whole";
  EXPECT_EQ(inode_of(small_drive() + "/out.txt"), inode_of(small_drive() + "/other.txt"));
  EXPECT_EQ(names_in(small_drive()), (std::vector<std::string>{"other.txt", "out.txt"}));
}

TEST_F(WindowsFromUnix, ADriveWithNoFreeInodeTakesAnExistingOutputInPlace) {
  const std::string reason = mount_small_drive("size=1m,nr_inodes=8");
  if (!reason.empty()) GTEST_SKIP() << reason;
  write_bytes(dir / "in.txt", "A\n\nB\n");
  write_bytes(small_drive() + "/out.txt", "the old output");
  const ino_t before = inode_of(small_drive() + "/out.txt");
  std::vector<std::string> names = {"out.txt"};
  for (int i = 0; i < 8; ++i) {  // every inode taken
    const std::string name = "filler" + std::to_string(i);
    std::ofstream filler(small_drive() + "/" + name);
    if (!filler) break;
    names.push_back(name);
  }
  ASSERT_FALSE(std::ofstream(small_drive() + "/one-more")) << "an inode is still free";
  ToolResult result = run({"in.txt", "small\\out.txt"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, banner(LINE_END) + report("in.txt", 5, "small\\out.txt", 7, LINE_END));
  EXPECT_EQ(read_bytes(small_drive() + "/out.txt"), "A\r\n\nB\r\n");
  EXPECT_EQ(inode_of(small_drive() + "/out.txt"), before) << "written in place";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names_in(small_drive()), names);
}

TEST_F(WindowsFromUnix, ASymbolicLinkToNothingIsRefused) {
  write_bytes(dir / "in.txt", "A\n\nB\n");
  ASSERT_EQ(symlink("nowhere.txt", (dir / "out.txt").c_str()), 0);
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(LINE_END) + open_failure("out.txt", LINE_END));
  struct stat status = {};
  EXPECT_EQ(lstat((dir / "out.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "still the link";
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(WindowsFromUnix, AnOutputWhoseAccessListANewFileWouldNotGetIsWrittenInPlace) {
  // Wine keeps no access entry a program adds, but derives the list it
  // shows from the Unix mode's owner bits: an owner who may write but not
  // read is a list no new file gets.
  write_bytes(dir / "in.txt", "A\n\nB\n");
  write_bytes(dir / "out.txt", "the old output");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0204), 0);
  const ino_t before = inode_of(dir / "out.txt");
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "A\r\n\nB\r\n");
  EXPECT_EQ(inode_of(dir / "out.txt"), before) << "written in place";
  struct stat status = {};
  EXPECT_EQ(stat((dir / "out.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0204u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// The calls of the tool's own thread in a relay trace (WINEDEBUG=+relay):
// those of the thread that opens the input, each "Call NAME(ARGUMENTS)" or
// "Ret  NAME() retval=VALUE", without the thread's number.
std::vector<std::string> tool_calls(const std::string& trace) {
  std::vector<std::string> calls;
  std::istringstream lines_of(trace);
  std::string thread;
  for (std::string line; std::getline(lines_of, line);) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (thread.empty() && line.find("CreateFileW(") != std::string::npos &&
        line.find("L\"in.txt\"") != std::string::npos) {
      thread = line.substr(0, colon);
    }
    if (!thread.empty() && line.compare(0, colon, thread) == 0 &&
        line.find("KERNEL32.", colon) != std::string::npos) {
      calls.push_back(line.substr(colon + 1));
    }
  }
  return calls;
}

// The handle the last CreateFileW with `name_part` in its name returned.
std::string opened_handle(const std::vector<std::string>& calls, const std::string& name_part) {
  std::string handle;
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i].find("Call KERNEL32.CreateFileW(") == 0 && calls[i].find(name_part) != std::string::npos &&
        calls[i + 1].find("retval=") != std::string::npos) {
      handle = calls[i + 1].substr(calls[i + 1].find("retval=") + 7, 8);
    }
  }
  return handle;
}

// Where the first call that begins with `start` is, calls.size() when none is.
std::size_t first_call(const std::vector<std::string>& calls, const std::string& start) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind(start, 0) == 0) return i;
  }
  return calls.size();
}
std::size_t last_call(const std::vector<std::string>& calls, const std::string& start) {
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (calls[i].rfind(start, 0) == 0) return i;
  }
  return calls.size();
}

TEST_F(WindowsFromUnix, EveryWayFlushesWhatItWroteAndMovesWrittenThrough) {
  write_bytes(dir / "in.txt", "A\n\nB\n");
  struct Case {
    const char* what;
    bool existing;
    bool linked;
  };
  for (const Case& each : {Case{"a new output", false, false}, Case{"a replaced output", true, false},
                           Case{"an output written in place", true, true}}) {
    SCOPED_TRACE(each.what);
    std::filesystem::remove(dir / "out.txt");
    std::filesystem::remove(dir / "other.txt");
    if (each.existing) write_bytes(dir / "out.txt", "the old output");
    if (each.linked) {
      ASSERT_EQ(link((dir / "out.txt").c_str(), (dir / "other.txt").c_str()), 0);
    }
    ToolResult result = run({"in.txt", "out.txt"}, {"DORVANEL_WINEDEBUG=+relay"});
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(read_bytes(dir / "out.txt"), "A\r\n\nB\r\n");
    const std::vector<std::string> calls = tool_calls(result.errors);
    ASSERT_FALSE(calls.empty()) << "no relay trace of the tool";
    if (each.linked) {
      // The output itself, opened last by its own name, flushed after its last write.
      const std::string output = opened_handle(calls, "L\"out.txt\"");
      ASSERT_FALSE(output.empty());
      const std::size_t written = last_call(calls, "Call KERNEL32.WriteFile(" + output);
      ASSERT_LT(written, calls.size()) << "the output was never written";
      const std::size_t flushed = last_call(calls, "Call KERNEL32.FlushFileBuffers(" + output + ")");
      EXPECT_TRUE(flushed < calls.size() && flushed > written) << "not flushed after the copy";
      continue;
    }
    const std::string made = opened_handle(calls, ".dorvanel-");
    ASSERT_FALSE(made.empty()) << "no new file";
    const std::size_t moved = first_call(calls, "Call KERNEL32.MoveFileExW(");
    ASSERT_LT(moved, calls.size()) << "no move";
    EXPECT_LT(first_call(calls, "Call KERNEL32.FlushFileBuffers(" + made + ")"), moved)
        << "the new file not flushed before the move";
    const std::string& move = calls[moved];
    const std::size_t flags_at = move.rfind(',');
    const unsigned long flags = std::stoul(move.substr(flags_at + 1, 8), nullptr, 16);
    EXPECT_NE(flags & 0x8, 0u) << "MOVEFILE_WRITE_THROUGH: " << move;
    EXPECT_EQ(flags & 0x1, each.existing ? 0x1u : 0x0u) << "MOVEFILE_REPLACE_EXISTING: " << move;
  }
}

}  // namespace
