// An existing output is replaced by a new file beside it, never emptied
// first: an interrupt, a full disk or a name taken meanwhile leaves the old
// output whole and no new file behind. A new output's mode follows the
// input's. (Outputs that a new file cannot stand in for, written in place:
// posix_in_place_test.cpp.)
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/directory_names.h"
#include "support/expected_output.h"
#include "support/file_status.h"
#include "support/mounting_fixture.h"
#include "support/other_user.h"
#include "support/posix_session.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"

namespace {

const std::string INPUT_TEXT = "one\ntwo\n\n\nthree\n";
const std::string OLD_OUTPUT = "the old output, kept whole unless the run succeeds\n";

// Every signal whose default action ends the process and that a process
// can catch (SIGPIPE aside: the tool ignores it, a failed write says it).
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                              SIGFPE,  SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU,
                              SIGXFSZ, SIGSYS,  SIGPROF, SIGPOLL, SIGVTALRM,
#ifdef SIGPWR
                              SIGPWR,
#endif
#ifdef SIGSTKFLT
                              SIGSTKFLT,
#endif
  };
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
  return signals;
}

// In the tool's process before it starts: every signal at its default
// and unblocked, whatever the test was started with (a background job of
// a shell ignores SIGINT and SIGQUIT); no core dump of a signal that makes
// one, so that nothing is written into the scratch directory (qemu-user
// writes its own core file unless the limit is 0; a dump piped to a
// system's collector passes the limit on, and the collectors keep nothing
// at 0).
void from_a_clean_start() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit none_at_all = {0, 0};
  setrlimit(RLIMIT_CORE, &none_at_all);
}

// What the child adds to its environment before the tool starts: where
// asked, a file system that makes no file without a name, so that the new
// file has its .dorvanel-XXXXXX name all the while the run writes it. A
// run whose new file has no name installs no handler of its own, and a
// sanitizer's handlers of the fault signals would report a SIGSEGV sent
// to it as a crash of its own: they are left out, as a release build has none.
std::vector<std::string> child_environment;  // read in the child
void set_child_environment(bool new_file_named_from_the_start) {
  child_environment = {"ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};
  if (new_file_named_from_the_start) {
    child_environment.push_back(tool_preload_entry(DORVANEL_FAULT_LIBRARY));
    child_environment.push_back("DORVANEL_NO_UNNAMED_FILES=1");
  }
}
void from_a_clean_start_in_that_environment() {
  from_a_clean_start();
  for (std::string& entry : child_environment) putenv(entry.data());
}

std::string signal_name(int signal_number) {
  if (signal_number >= SIGRTMIN) return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  const char* abbreviation = sigabbrev_np(signal_number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal_number);
}

// True when `target`, what /proc shows of a descriptor, is one of the
// tool's new files in `directory`: named .dorvanel-XXXXXX, or without a
// name ("DIR/#INODE (deleted)").
bool is_new_file(const std::string& target, const std::string& directory) {
  return target.rfind(directory + "/.dorvanel-", 0) == 0 || target.rfind(directory + "/#", 0) == 0;
}

class Replacement : public MountingTest {
 protected:
  void SetUp() override {
    directory = std::filesystem::canonical(dir.path()).string();
    write_bytes(file("in.txt"), INPUT_TEXT);
    // A run that ends while it is fed is a failed write here, not the end of the tests.
    previous_pipe_handler = signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    // A run a failed test left going is ended: only a child not yet waited for can be.
    for (pid_t child : started) {
      if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
    signal(SIGPIPE, previous_pipe_handler);
    MountingTest::TearDown();
  }
  std::string file(const std::string& name) const { return directory + "/" + name; }

  // The tool started on a FIFO that the test feeds: it reads, converts and
  // writes what it is given, then waits for more.
  struct FedRun {
    pid_t pid = -1;
    int feed = -1;
  };
  static constexpr std::size_t FED_SIZE = 16 * 65536;  // LFs
  FedRun start_fed_run(const std::string& output,
                       const std::function<void()>& in_child = from_a_clean_start) {
    EXPECT_EQ(mkfifo(file("in.fifo").c_str(), 0600), 0);
    int nothing = open("/dev/null", O_RDWR);
    FedRun fed;
    fed.pid = start_tool(directory, {"in.fifo", output}, nothing, nothing, said.path() + "/errors",
                         in_child);
    started.push_back(fed.pid);
    close(nothing);
    // Fed 1 MB, after which the run waits for more: most of it is converted
    // and written by then. A run that stops taking it (a broken tool) ends
    // the feeding at a deadline instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fed.feed < 0 && std::chrono::steady_clock::now() < deadline) {
      fed.feed = open(file("in.fifo").c_str(), O_WRONLY | O_NONBLOCK);  // fails until the tool reads it
      if (fed.feed >= 0) break;
      if (kill(fed.pid, 0) != 0 || waitpid(fed.pid, nullptr, WNOHANG) == fed.pid) break;  // it ended
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(fed.feed, 0) << "the tool never opened its input";
    std::size_t left = FED_SIZE;
    const std::string block(65536, '\n');
    while (fed.feed >= 0 && left > 0 && std::chrono::steady_clock::now() < deadline) {
      ssize_t count = write(fed.feed, block.data(), std::min(left, block.size()));
      if (count > 0) {
        left -= static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        break;  // the reader has gone
      }
    }
    EXPECT_EQ(left, 0u) << "the tool did not take its input";
    return fed;
  }

  // Waits until the new file beside the output, open in the run (named
  // .dorvanel-XXXXXX, or without a name), holds the first part of the
  // conversion; false once the run has ended without it, or after 10 s.
  bool new_file_has_data(pid_t run) {
    const std::string descriptors = "/proc/" + std::to_string(run) + "/fd";
    for (int tries = 0; tries < 1000 && waitpid(run, nullptr, WNOHANG) == 0; ++tries) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        struct stat opened = {};
        if (!unreadable && is_new_file(target, directory) && stat(entry.path().c_str(), &opened) == 0 &&
            opened.st_size >= 8192) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string directory;
  ScratchDirectory said;  // apart: what the tool says and standard error
  sighandler_t previous_pipe_handler = SIG_DFL;
  std::vector<pid_t> started;
};

// True when a file of `owner`:`group` keeps the set-id bits of `mode`
// through a write by this process: not so for root of a user namespace
// that does not map the group, where any write takes them away, in place
// or into a new file.
bool set_id_bits_survive_a_write(const std::string& directory, mode_t mode, uid_t owner, gid_t group) {
  const std::string probe = directory + "/set-id-probe";
  write_bytes(probe, "");
  bool kept = chown(probe.c_str(), owner, group) == 0 && chmod(probe.c_str(), mode) == 0;
  int fd = open(probe.c_str(), O_WRONLY);
  kept = kept && fd >= 0 && write(fd, "x", 1) == 1;
  if (fd >= 0) close(fd);
  struct stat status = {};
  kept = kept && stat(probe.c_str(), &status) == 0 && (status.st_mode & 07777) == mode;
  std::filesystem::remove(probe);
  return kept;
}

TEST_F(Replacement, AnExistingOutputIsReplacedKeepingItsModeOwnerAndGroup) {
  const bool root = geteuid() == 0;
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  // The group's write bit alone makes a file writable: it is no read-only
  // file. The set-id bits survive only where the mode is given after the
  // owner: a change of owner clears them.
  const std::vector<Case> cases =
      root ? std::vector<Case>{{0464, 4321, 4322}, {06755, 65534, 65534}}
           : std::vector<Case>{{0640, geteuid(), getegid()}, {0755, geteuid(), getegid()}};
  for (const Case& c : cases) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group) + " mode " + mode);
    write_bytes(file("out.txt"), OLD_OUTPUT + OLD_OUTPUT);
    if (root) {
      ASSERT_EQ(chown(file("out.txt").c_str(), c.owner, c.group), 0);
    }
    ASSERT_EQ(chmod(file("out.txt").c_str(), c.mode), 0);
    const struct stat before = status_of(file("out.txt"));
    ASSERT_EQ(before.st_mode & 07777, c.mode);
    if ((c.mode & (S_ISUID | S_ISGID)) != 0 && !set_id_bits_survive_a_write(directory, c.mode, c.owner, c.group)) {
      // Root of a user namespace that does not map the group: any write, in place or not, takes them.
      std::cout << "[   NOTE   ] mode " << mode << " not tried: no writer here keeps set-id bits\n";
      std::filesystem::remove(file("out.txt"));
      continue;
    }

    expect_converted(directory, "in.txt", "out.txt", INPUT_TEXT);
    EXPECT_EQ(read_bytes(file("out.txt")), convert_by_run_rule(INPUT_TEXT));
    const struct stat after = status_of(file("out.txt"));
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "out.txt"}));
    std::filesystem::remove(file("out.txt"));
  }
  if (!root) GTEST_SKIP() << "another owner and group were not tried: that needs root";
}

TEST_F(Replacement, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  std::filesystem::create_directory(file("sub"));
  write_bytes(file("sub/target.txt"), OLD_OUTPUT);
  ASSERT_EQ(symlink("sub/target.txt", file("link.txt").c_str()), 0);
  const ino_t inode = status_of(file("sub/target.txt")).st_ino;
  expect_converted(directory, "in.txt", "link.txt", INPUT_TEXT);
  EXPECT_NE(status_of(file("sub/target.txt")).st_ino, inode) << "the target was replaced, not emptied";
  EXPECT_TRUE(S_ISLNK(link_status_of(file("link.txt")).st_mode));
  EXPECT_EQ(read_bytes(file("sub/target.txt")), convert_by_run_rule(INPUT_TEXT));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "link.txt", "sub"}));
  EXPECT_EQ(names_in(file("sub")), (std::vector<std::string>{"target.txt"}));
}

// A symbolic link to no file is refused as it is opened: nothing is read
// or converted, and the question is asked again where it was asked.
TEST_F(Replacement, ADanglingSymbolicLinkIsRefusedAtTheOpen) {
  ASSERT_EQ(symlink("nowhere.txt", file("link.txt").c_str()), 0);
  ToolResult result = run({"in.txt", "link.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("link.txt", line_end));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "link.txt"}));

  result = answer_from_file("in.txt\nlink.txt\nout.txt\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               open_retry("link.txt") + output_prompt(line_end) +
                               report("in.txt", INPUT_TEXT.size(), "out.txt",
                                      convert_by_run_rule(INPUT_TEXT).size(), line_end));
  EXPECT_TRUE(S_ISLNK(link_status_of(file("link.txt")).st_mode));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "link.txt", "out.txt"}));
}

TEST_F(Replacement, AFifoOutputIsWrittenAsItIs) {
  ASSERT_EQ(mkfifo(file("out.fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream fifo(file("out.fifo"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>());
  });
  expect_converted(directory, "in.txt", "out.fifo", INPUT_TEXT);
  // A run that never opened the FIFO (a broken tool) leaves the reader
  // waiting for a writer: a writer that comes and goes lets it finish.
  int unblock = open(file("out.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(received, convert_by_run_rule(INPUT_TEXT));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "out.fifo"}));
}

// For a new file without a name and one named from the start.
TEST_F(Replacement, EveryEndingSignalLeavesTheOldOutputWholeAndNoNewFile) {
  std::vector<std::string> not_carried;
  for (int signal_number : ending_signals()) {
    for (bool output_exists : {true, false}) {
      for (bool named : {false, true}) {
        SCOPED_TRACE(signal_name(signal_number) + (output_exists ? ", existing output" : ", new output") +
                     (named ? ", new file named" : ", new file without a name"));
        if (output_exists) write_bytes(file("out.txt"), OLD_OUTPUT);
        set_child_environment(named);
        FedRun fed = start_fed_run("out.txt", from_a_clean_start_in_that_environment);
        ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
        bool sent = kill(fed.pid, signal_number) == 0;
        // qemu-user has no host signal for the last real-time signals of its
        // guest: no one can send them there.
        if (!sent && errno == EINVAL && signal_number > SIGRTMIN) {
          if (output_exists && !named) not_carried.push_back(signal_name(signal_number));
          kill(fed.pid, SIGKILL);
        } else {
          ASSERT_TRUE(sent) << std::strerror(errno);
        }
        int status = 0;
        ASSERT_EQ(waitpid(fed.pid, &status, 0), fed.pid);
        close(fed.feed);
        // Ended by the signal itself, so a shell shows 128 + its number.
        if (sent) {
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
          if (output_exists) {
            EXPECT_EQ(read_bytes(file("out.txt")), OLD_OUTPUT);
            EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"}));
          } else {
            EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt"}));
          }
        }
        // What a failed case left is not counted against the next.
        for (const std::string& name : names_in(directory)) {
          if (name != "in.txt") std::filesystem::remove(file(name));
        }
      }
    }
  }
  if (!not_carried.empty()) {
    std::string names;
    for (const std::string& name : not_carried) names += " " + name;
    GTEST_SKIP() << "this system cannot send" << names << ": those were not tried";
  }
}

// A signal ignored when the run started (nohup, a background job of a
// shell) stays ignored: the run goes on to its end. Also where the
// handlers of the other endings are installed (a named new file).
TEST_F(Replacement, ASignalIgnoredFromTheStartStaysIgnored) {
  for (bool named : {false, true}) {
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT}) {
      SCOPED_TRACE(signal_name(signal_number) + (named ? ", new file named" : ", new file without a name"));
      write_bytes(file("out.txt"), OLD_OUTPUT);
      static int ignored;
      ignored = signal_number;  // read in the child
      set_child_environment(named);
      FedRun fed = start_fed_run("out.txt", [] {
        from_a_clean_start_in_that_environment();
        signal(ignored, SIG_IGN);
      });
      ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
      ASSERT_EQ(kill(fed.pid, signal_number), 0);
      close(fed.feed);
      int status = 0;
      ASSERT_EQ(waitpid(fed.pid, &status, 0), fed.pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      EXPECT_EQ(read_bytes(file("out.txt")), convert_by_run_rule(std::string(FED_SIZE, '\n')));
      EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"}));
      std::filesystem::remove(file("in.fifo"));
    }
  }
}

// A file size limit (`ulimit -f`): the write past it raises SIGXFSZ, which
// ends the run as any ending signal does; where the run started with it
// ignored, the write fails instead, and the run with it.
TEST_F(Replacement, AFileSizeLimitLeavesTheOldOutputWhole) {
  std::string big;
  while (big.size() < 300000) big += "a line the limit will cut\n";
  write_bytes(file("in.txt"), big);
  for (bool ignored : {false, true}) {
    for (bool output_exists : {true, false}) {
      SCOPED_TRACE(std::string(ignored ? "SIGXFSZ ignored" : "SIGXFSZ") +
                   (output_exists ? ", existing output" : ", new output"));
      if (output_exists) write_bytes(file("out.txt"), OLD_OUTPUT);
      int nothing = open("/dev/null", O_RDONLY);
      int said_fd = open((said.path() + "/said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      static bool ignore_it;
      ignore_it = ignored;  // read in the child
      pid_t run = start_tool(directory, {"in.txt", "out.txt"}, nothing, said_fd,
                             said.path() + "/errors", [] {
        from_a_clean_start();
        struct rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (ignore_it) signal(SIGXFSZ, SIG_IGN);
      });
      started.push_back(run);
      close(nothing);
      close(said_fd);
      int status = 0;
      ASSERT_EQ(waitpid(run, &status, 0), run);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 8) << "status " << status;
        EXPECT_EQ(read_bytes(said.path() + "/said"), banner(line_end) + write_failure("out.txt", line_end));
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        EXPECT_EQ(read_bytes(said.path() + "/said"), banner(line_end));
      }
      EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
      if (output_exists) {
        EXPECT_EQ(read_bytes(file("out.txt")), OLD_OUTPUT);
        EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "out.txt"}));
      } else {
        EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt"}));
      }
      for (const std::string& name : names_in(directory)) {
        if (name != "in.txt") std::filesystem::remove(file(name));
      }
    }
  }
}

TEST_F(Replacement, ANewOutputNeverTakesTheNameOfAFileThatAppearedMeanwhile) {
  FedRun fed = start_fed_run("out.txt");
  ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
  write_bytes(file("out.txt"), "made by someone else while the tool ran\n");
  close(fed.feed);
  EXPECT_EQ(exit_status(fed.pid), 8);
  EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
  EXPECT_EQ(read_bytes(file("out.txt")), "made by someone else while the tool ran\n");
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"}));
}

// An editor that saves by renaming a new file over the name: the run
// replaces only the file it opened, and leaves the other program's alone.
TEST_F(Replacement, AnOutputSavedByAnotherProgramMeanwhileIsLeftAlone) {
  write_bytes(file("out.txt"), OLD_OUTPUT);
  FedRun fed = start_fed_run("out.txt");
  ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
  write_bytes(file("saved.tmp"), "saved by an editor while the tool ran\n");
  ASSERT_EQ(rename(file("saved.tmp").c_str(), file("out.txt").c_str()), 0);
  close(fed.feed);
  EXPECT_EQ(exit_status(fed.pid), 8);
  EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
  EXPECT_EQ(read_bytes(file("out.txt")), "saved by an editor while the tool ran\n");
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"}));
}

// What another program changes of the output during the run stays so:
// the output's attributes are given as they are at the finish, and a hard
// link made meanwhile gets the conversion too (written in place).
TEST_F(Replacement, ChangesMadeToTheOutputDuringTheRunAreKept) {
  const std::string converted = convert_by_run_rule(std::string(FED_SIZE, '\n'));
  ino_t inode = 0;  // the output's, where the change means in place
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> change;  // false: not to be tried here
    std::function<void(const std::string&)> check;
    std::function<bool(const std::string&)> before = [](const std::string&) { return true; };  // the run
  };
  const Case cases[] = {
      {"made private", [](const std::string& out) { return chmod(out.c_str(), 0600) == 0; },
       [](const std::string& out) { EXPECT_EQ(status_of(out).st_mode & 07777, 0600u); }},
      {"given to another owner",
       [](const std::string& out) { return errno = 0, geteuid() == 0 && chown(out.c_str(), 65534, 65534) == 0; },
       [](const std::string& out) {
         EXPECT_EQ(status_of(out).st_uid, 65534u);
         EXPECT_EQ(status_of(out).st_gid, 65534u);
       }},
      {"given an extended attribute",
       [](const std::string& out) { return setxattr(out.c_str(), "user.tag", "kept", 4, 0) == 0; },
       [](const std::string& out) {
         char value[16] = {};
         EXPECT_EQ(getxattr(out.c_str(), "user.tag", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
       }},
      {"an extended attribute taken away (the new file had it from the open)",
       [](const std::string& out) { return removexattr(out.c_str(), "user.tag") == 0; },
       [](const std::string& out) {
         EXPECT_EQ(getxattr(out.c_str(), "user.tag", nullptr, 0), -1);
         EXPECT_EQ(errno, ENODATA);
       },
       [](const std::string& out) { return setxattr(out.c_str(), "user.tag", "gone", 4, 0) == 0; }},
      {"given an access entry (then written in place)",
       [this, &inode](const std::string& out) {
         const std::string setfacl = find_on_path("setfacl");
         inode = status_of(out).st_ino;
         errno = ENOENT;
         return !setfacl.empty() && run_command(directory, {setfacl, "-m", "u:nobody:r", out}).status == 0;
       },
       [&inode](const std::string& out) {
         EXPECT_GT(getxattr(out.c_str(), "system.posix_acl_access", nullptr, 0), 0);
         EXPECT_EQ(status_of(out).st_ino, inode);
       }},
      {"given a second name",
       [this](const std::string& out) { return link(out.c_str(), file("link.txt").c_str()) == 0; },
       [this](const std::string& out) {
         EXPECT_EQ(status_of(file("link.txt")).st_ino, status_of(out).st_ino);
         EXPECT_EQ(status_of(out).st_nlink, 2u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(file("out.txt"), OLD_OUTPUT);
    ASSERT_EQ(chmod(file("out.txt").c_str(), 0644), 0);
    const bool prepared = c.before(file("out.txt"));
    FedRun fed = start_fed_run("out.txt");
    ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
    const bool changed = prepared && c.change(file("out.txt"));
    const int why = errno;
    close(fed.feed);
    EXPECT_EQ(exit_status(fed.pid), 0);
    EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file("out.txt")), converted);
    if (changed) {
      c.check(file("out.txt"));
    } else {
      std::cout << "not tried here: " << c.what << " (" << (why == 0 ? "not root" : std::strerror(why)) << ")\n";
    }
    std::vector<std::string> names = names_in(directory);
    std::erase(names, "link.txt");
    EXPECT_EQ(names, (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"}));
    std::filesystem::remove(file("in.fifo"));
    std::filesystem::remove(file("out.txt"));
    std::filesystem::remove(file("link.txt"));
  }
}

// A program that is running cannot be opened for writing (ETXTBSY), but
// a new file can take its place: it is replaced, the running program
// untouched. Given a second name, it could only be written in place, which
// the system forbids: refused, nothing changed.
TEST_F(Replacement, ARunningProgramAsOutputIsReplacedNeverWrittenInto) {
  const std::string sleeper = find_on_path("sleep");
  if (sleeper.empty()) GTEST_SKIP() << "no sleep program to run";
  for (bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "with a second name" : "one name");
    std::filesystem::copy_file(sleeper, file("program"));
    ASSERT_EQ(chmod(file("program").c_str(), 0755), 0);
    const std::string program = read_bytes(file("program"));
    if (second_name) {
      ASSERT_EQ(link(file("program").c_str(), file("other").c_str()), 0);
    }
    pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
      execl(file("program").c_str(), "program", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    started.push_back(running);
    // Running once the program's file cannot be opened for writing.
    bool busy = false;
    for (int tries = 0; tries < 500 && !busy; ++tries) {
      int fd = open(file("program").c_str(), O_WRONLY);
      busy = fd < 0 && errno == ETXTBSY;
      if (fd >= 0) close(fd);
      if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!busy) GTEST_SKIP() << "this system lets a running program be opened for writing";
    if (second_name) {
      ToolResult result = run({"in.txt", "program"});
      EXPECT_EQ(result.status, 8);
      EXPECT_EQ(result.output, banner(line_end) + open_failure("program", line_end));
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file("program")), program);
      EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "other", "program"}));
    } else {
      expect_converted(directory, "in.txt", "program", INPUT_TEXT);
      EXPECT_EQ(status_of(file("program")).st_mode & 07777, 0755u);
      EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "program"}));
    }
    EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "the running program was not disturbed";
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    std::filesystem::remove(file("program"));
    std::filesystem::remove(file("other"));
  }
}

// Written in place, the output gets the conversion only if its name still
// leads to the file opened: an editor's save meanwhile (the old file kept
// as its backup, a new one under the name) is left alone, and so is the
// backup, with its other link.
TEST_F(Replacement, AnOutputWrittenInPlaceSavedMeanwhileIsLeftAlone) {
  write_bytes(file("out.txt"), OLD_OUTPUT);
  ASSERT_EQ(link(file("out.txt").c_str(), file("other.txt").c_str()), 0);
  FedRun fed = start_fed_run("out.txt");
  ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
  ASSERT_EQ(rename(file("out.txt").c_str(), file("out.txt~").c_str()), 0);
  write_bytes(file("out.txt"), "saved by an editor while the tool ran\n");
  close(fed.feed);
  EXPECT_EQ(exit_status(fed.pid), 8);
  EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
  EXPECT_EQ(read_bytes(file("out.txt")), "saved by an editor while the tool ran\n");
  EXPECT_EQ(read_bytes(file("out.txt~")), OLD_OUTPUT);
  EXPECT_EQ(read_bytes(file("other.txt")), OLD_OUTPUT);
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.fifo", "in.txt", "other.txt", "out.txt", "out.txt~"}));
}

// The same in a working directory deeper than PATH_MAX, where no path of
// the output's directory resolves: the name as given still finds it, and
// only the file opened is replaced (an editor keeps its backup).
TEST_F(Replacement, AnOutputSavedMeanwhileIsLeftAloneWhereNoPathResolves) {
  const std::string part(200, 'd');
  const int levels = PATH_MAX / 200 + 2;
  // Each level's directory, open; removed by the test itself, deepest
  // first, as no path leads to the deepest.
  std::vector<int> opened = {open(directory.c_str(), O_RDONLY | O_DIRECTORY)};
  struct Remover {
    std::vector<int>& opened;
    const std::string& part;
    ~Remover() {
      for (const char* name : {"in.fifo", "out.txt", "out.txt~"}) unlinkat(opened.back(), name, 0);
      for (std::size_t level = opened.size(); level-- > 1;) {
        close(opened[level]);
        unlinkat(opened[level - 1], part.c_str(), AT_REMOVEDIR);
      }
      close(opened[0]);
    }
  } remover{opened, part};
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(mkdirat(opened.back(), part.c_str(), 0755), 0);
    opened.push_back(openat(opened.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(opened.back(), 0);
  }
  const int deep = opened.back();
  auto write_at = [deep](const char* name, const std::string& text) {
    int fd = openat(deep, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  auto read_at = [deep](const char* name) {
    std::string text;
    int fd = openat(deep, name, O_RDONLY);
    char block[4096];
    for (ssize_t count; fd >= 0 && (count = read(fd, block, sizeof block)) > 0;) text.append(block, count);
    if (fd >= 0) close(fd);
    return text;
  };
  auto go_deep = [part, levels] {
    for (int level = 0; level < levels; ++level) {
      if (chdir(part.c_str()) != 0) _exit(126);
    }
  };
  // A plain run there replaces the output.
  write_at("out.txt", OLD_OUTPUT);
  ASSERT_EQ(symlinkat(file("in.txt").c_str(), deep, "in.txt"), 0);
  int nothing = open("/dev/null", O_RDWR);
  pid_t plain = start_tool(directory, {"in.txt", "./out.txt"}, nothing, nothing, said.path() + "/errors", go_deep);
  close(nothing);
  EXPECT_EQ(exit_status(plain), 0);
  EXPECT_EQ(read_at("out.txt"), convert_by_run_rule(INPUT_TEXT));
  ASSERT_EQ(unlinkat(deep, "in.txt", 0), 0);
  write_at("out.txt", OLD_OUTPUT);
  ASSERT_EQ(symlinkat(file("in.fifo").c_str(), deep, "in.fifo"), 0);
  FedRun fed = start_fed_run("./out.txt", go_deep);
  // The editor's save: the old file kept as its backup, its own text under the name.
  ASSERT_EQ(renameat(deep, "out.txt", deep, "out.txt~"), 0);
  write_at("out.txt", "saved by an editor while the tool ran\n");
  close(fed.feed);
  EXPECT_EQ(exit_status(fed.pid), 8);
  EXPECT_EQ(read_bytes(said.path() + "/errors"), "");
  EXPECT_EQ(read_at("out.txt"), "saved by an editor while the tool ran\n");
  EXPECT_TRUE(read_at("out.txt~") == OLD_OUTPUT) << "the editor's backup changed";
  EXPECT_EQ(names_in("/proc/self/fd/" + std::to_string(deep)),
            (std::vector<std::string>{"in.fifo", "out.txt", "out.txt~"}));
}

TEST_F(Replacement, AFullFileSystemLeavesTheOldOutputWhole) {
  if (!mount_tmpfs("small", "256k")) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  std::string big;
  while (big.size() < 1000000) big += "a line that will not fit\n";
  write_bytes(file("in.txt"), big);
  write_bytes(file("small/out.txt"), OLD_OUTPUT);
  ToolResult result = run({"in.txt", "small/out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + write_failure("small/out.txt", line_end));
  EXPECT_EQ(read_bytes(file("small/out.txt")), OLD_OUTPUT);
  EXPECT_EQ(names_in(file("small")), (std::vector<std::string>{"out.txt"}));
}


// In place, the room for the whole conversion is found before any old
// byte changes: reserved where the file system can, else by writing the
// part beyond the old size first. A hard-linked 300,000-byte output on a
// 1 MiB file system holds the temporary file of a 600,000-byte conversion
// beside it, but not the conversion as well.
TEST_F(Replacement, AFullFileSystemLeavesAnOutputWrittenInPlaceWhole) {
  std::string big;
  while (big.size() < 540000) big += "a line for the small disk\n";
  write_bytes(file("in.txt"), big);
  const std::string converted = convert_by_run_rule(big);
  std::string old(300000, 'o');
  for (const char* size : {"1m", "4m"}) {
    for (bool reserved : {true, false}) {
      SCOPED_TRACE(std::string(size) + (reserved ? ", reserved" : ", no fallocate here"));
      if (!mount_tmpfs("small", size)) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
      write_bytes(file("small/out.txt"), old);
      ASSERT_EQ(link(file("small/out.txt").c_str(), file("small/other.txt").c_str()), 0);
      ToolInput faults;
      if (!reserved) {
        faults.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY),
                              "DORVANEL_FAULT_PATH=" + file("small/out.txt"), "DORVANEL_NO_FALLOCATE=1",
                              "ASAN_OPTIONS=verify_asan_link_order=0"};
      }
      ToolResult result = run({"in.txt", "small/out.txt"}, faults);
      if (std::string(size) == "1m") {
        EXPECT_EQ(result.status, 8);
        EXPECT_EQ(result.output, banner(line_end) + write_failure("small/out.txt", line_end));
        EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file("small/out.txt")), old);
      } else {
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file("small/out.txt")), converted);
      }
      EXPECT_EQ(names_in(file("small")), (std::vector<std::string>{"other.txt", "out.txt"}));
      undo_last();
    }
  }
}


// An ending signal during the final copy of an output written in place
// waits for the copy to end: the run then ends by it, the output whole.
// Killed outright then (SIGKILL, a power cut), the run leaves the whole
// conversion under a name beside the output, synced before the copy
// began, whatever became of the output. The copy is slowed (each write of
// it waits) so that the signal falls inside it.
TEST_F(Replacement, AnEndingDuringTheFinalInPlaceCopyLeavesTheOutputOrTheConversionWhole) {
  std::string big;
  while (big.size() < 2000000) big += "a line copied into the output at the end\n";
  write_bytes(file("in.txt"), big);
  const std::string converted = convert_by_run_rule(big);
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal_name(signal_number));
    write_bytes(file("out.txt"), OLD_OUTPUT);
    ASSERT_EQ(link(file("out.txt").c_str(), file("other.txt").c_str()), 0);
    static std::vector<std::string> environment;  // read in the child
    environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY), "DORVANEL_FAULT_PATH=" + file("out.txt"),
                   "DORVANEL_SLOW_WRITES=20", "ASAN_OPTIONS=verify_asan_link_order=0"};
    int nothing = open("/dev/null", O_RDWR);
    pid_t run = start_tool(directory, {"in.txt", "out.txt"}, nothing, nothing, said.path() + "/errors", [] {
      from_a_clean_start();
      for (std::string& entry : environment) putenv(entry.data());
    });
    started.push_back(run);
    close(nothing);
    // The first write of the copy has changed the output's first bytes.
    bool copying = false;
    for (int tries = 0; tries < 2000 && !copying && waitpid(run, nullptr, WNOHANG) == 0; ++tries) {
      copying = read_bytes(file("out.txt")).compare(0, 8, converted, 0, 8) == 0;
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(copying) << "the final copy was never seen";
    ASSERT_EQ(kill(run, signal_number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    std::vector<std::string> names = names_in(directory);
    if (signal_number == SIGKILL) {
      ASSERT_EQ(names.size(), 4u) << "in.txt, other.txt, out.txt and the conversion";
      ASSERT_EQ(names[0].rfind(".dorvanel-", 0), 0u) << names[0];
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file(names[0])), converted);
      std::filesystem::remove(file(names[0]));
    } else {
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file("out.txt")), converted);
      EXPECT_EQ(names, (std::vector<std::string>{"in.txt", "other.txt", "out.txt"}));
    }
    std::filesystem::remove(file("out.txt"));
    std::filesystem::remove(file("other.txt"));
  }
}

// A run killed outright (SIGKILL, the out-of-memory killer, a power cut)
// while it converts leaves nothing: its new file has no name until it is
// whole. For a new output and a replaced one.
TEST_F(Replacement, ARunKilledOutrightLeavesNoNewFile) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a replaced output" : "a new output");
    if (existing) write_bytes(file("out.txt"), OLD_OUTPUT);
    FedRun fed = start_fed_run("out.txt");
    ASSERT_TRUE(new_file_has_data(fed.pid)) << "the run did not get going";
    ASSERT_EQ(kill(fed.pid, SIGKILL), 0);
    close(fed.feed);
    exit_status(fed.pid);
    EXPECT_EQ(names_in(directory), existing ? (std::vector<std::string>{"in.fifo", "in.txt", "out.txt"})
                                            : (std::vector<std::string>{"in.fifo", "in.txt"}));
    if (existing) {
      EXPECT_EQ(read_bytes(file("out.txt")), OLD_OUTPUT);
    }
    std::filesystem::remove(file("in.fifo"));
  }
}


// The temporary file of an output written in place is the user's alone
// (0600 whatever the umask lets through) and has no name while the run
// goes on, so nothing is left of it: beside the output, and in the
// temporary directory (TMPDIR) where the output's directory is
// append-only.
TEST_F(Replacement, TheTemporaryFileOfAnOutputWrittenInPlaceIsPrivateAndHasNoName) {
  ScratchDirectory temporary;
  const std::string temporary_directory = std::filesystem::canonical(temporary.path()).string();
  static std::string tmpdir_entry;  // read in the child
  tmpdir_entry = "TMPDIR=" + temporary_directory;
  std::filesystem::create_directory(file("small"));  // there whether or not it can be mounted
  const std::string chattr = find_on_path("chattr");
  const bool append_only = !chattr.empty() && mount_tmpfs("small") &&
                           run_command(directory, {chattr, "+a", "small"}).status == 0;
  struct Case {
    std::string output;
    std::string temporary_directory;
  };
  std::vector<Case> cases = {{"out.txt", directory}};
  if (append_only) cases.push_back({"small/out.txt", temporary_directory});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    if (c.output == "out.txt") {
      write_bytes(file("out.txt"), OLD_OUTPUT);
      ASSERT_EQ(link(file("out.txt").c_str(), file("other.txt").c_str()), 0);
    } else {
      ASSERT_EQ(run_command(directory, {chattr, "-a", "small"}).status, 0);
      write_bytes(file("small/out.txt"), OLD_OUTPUT);
      ASSERT_EQ(run_command(directory, {chattr, "+a", "small"}).status, 0);
    }
    FedRun fed = start_fed_run(c.output, [] {
      from_a_clean_start();
      umask(0);
      putenv(tmpdir_entry.data());
    });
    int found = 0;
    const std::string descriptors = "/proc/" + std::to_string(fed.pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(descriptors)) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (error || !is_new_file(target, c.temporary_directory)) continue;
      ++found;
      struct stat status = {};
      ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u) << target;
      EXPECT_EQ(status.st_nlink, 0u) << target;
    }
    EXPECT_EQ(found, 1) << "the temporary file, open in the run, in " << c.temporary_directory;
    close(fed.feed);
    EXPECT_EQ(exit_status(fed.pid), 0);
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(file(c.output)), convert_by_run_rule(std::string(FED_SIZE, '\n')));
    EXPECT_EQ(names_in(temporary_directory), std::vector<std::string>{});
    std::filesystem::remove(file("in.fifo"));
  }
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "other.txt", "out.txt", "small"}));
  if (append_only) run_command(directory, {chattr, "-a", "small"});
  if (!append_only) GTEST_SKIP() << "the temporary directory's case was not tried: no append-only tmpfs directory here";
}

// The temporary directory is TMPDIR where it names one by an absolute
// path, else /tmp. The output's directory is one its user (uid 65534)
// cannot write, so the conversion goes there: a TMPDIR with no room for
// it fails the run with the output whole, a roomy one succeeds.
TEST_F(Replacement, TheTemporaryDirectoryIsTMPDIRElseTmp) {
  const std::string setpriv = find_on_path("setpriv");
  if (geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  ScratchDirectory reachable;
  const std::string closed = closed_directory_above(reachable.path(), 65534);
  if (!closed.empty()) GTEST_SKIP() << "uid 65534 cannot reach the scratch directory through " << closed;
  const std::string tool = reachable_tool_copy(reachable.path());
  const std::string small = reachable.path() + "/small", roomy = reachable.path() + "/roomy";
  std::filesystem::create_directory(small);
  std::filesystem::create_directory(roomy);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=1777") != 0) {
    GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  ASSERT_EQ(chmod(roomy.c_str(), 01777), 0);
  std::string big;
  while (big.size() < 300000) big += "a line that needs room somewhere\n";
  struct Case {
    std::string tmpdir;
    bool fits;
  };
  for (const Case& c : {Case{small, false}, Case{roomy, true}, Case{"/no/such/directory", true}}) {
    SCOPED_TRACE("TMPDIR=" + c.tmpdir);
    ScratchDirectory place;
    const std::string where = std::filesystem::canonical(place.path()).string();
    write_bytes(where + "/in.txt", big);
    write_bytes(where + "/out.txt", OLD_OUTPUT);
    for (const char* name : {"", "/in.txt", "/out.txt"}) {
      ASSERT_EQ(chown((where + name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(where.c_str(), 0555), 0);
    ToolInput input;
    input.environment = {"TMPDIR=" + c.tmpdir};
    ToolResult result = checked(run_command(where, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                                    tool, "in.txt", "out.txt"}, input));
    if (c.fits) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(where + "/out.txt"), convert_by_run_rule(big));
    } else {
      EXPECT_EQ(result.status, 8);
      EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
      EXPECT_EQ(read_bytes(where + "/out.txt"), OLD_OUTPUT);
    }
    EXPECT_EQ(names_in(where), (std::vector<std::string>{"in.txt", "out.txt"}));
    EXPECT_EQ(names_in(small), std::vector<std::string>{});
    EXPECT_EQ(names_in(roomy), std::vector<std::string>{});
    ASSERT_EQ(chmod(where.c_str(), 0700), 0);
  }
}

// Runs the tool with `umask` set for it alone.
ToolResult run_with_umask(const std::string& directory, mode_t umask,
                          const std::vector<std::string>& arguments, const ToolInput& input = {}) {
  char setting[16];
  std::snprintf(setting, sizeof setting, "umask %03o", static_cast<unsigned>(umask));
  std::vector<std::string> command = {"/bin/sh", "-c", std::string(setting) + "; exec \"$0\" \"$@\"",
                                      tool_path()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(directory, command, input);
}

// The permission bits in octal, as ls and chmod spell them.
std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string mode_of(const std::string& path) { return octal(status_of(path).st_mode & 07777); }

TEST(NewOutputMode, FollowsTheInputWithinTheUmask) {
  struct Case {
    mode_t input;
    mode_t umask;
    mode_t output;
  };
  for (const Case& c : {Case{0600, 022, 0600}, Case{0755, 022, 0755}, Case{0600, 077, 0600},
                        Case{0755, 077, 0700}, Case{0640, 022, 0640},
                        Case{06755, 022, 0755},  // set-id bits are never given away
                        Case{01777, 002, 0775}, Case{0444, 022, 0444}}) {
    ScratchDirectory dir;
    write_bytes(dir / "in.txt", "x\n");
    ASSERT_EQ(chmod((dir / "in.txt").c_str(), c.input), 0);
    ToolResult result = run_with_umask(dir.path(), c.umask, {"in.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(dir / "out.txt"), "x\r\n");
    EXPECT_EQ(mode_of(dir / "out.txt"), octal(c.output))
        << "input " << octal(c.input) << ", umask " << octal(c.umask);
  }
}

TEST(NewOutputMode, InputThatIsNoRegularFileGivesTheDefault) {
  // A device, and a pipe, whose own mode (0600) is not the output's.
  const ToolInput pipe = {ToolInput::PIPE, "x\n", {}};
  for (mode_t umask : {022, 077}) {
    for (const std::string input : {"/dev/null", "/dev/stdin"}) {
      ScratchDirectory dir;
      ToolResult result = run_with_umask(dir.path(), umask, {input, dir / "out.txt"}, pipe);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(read_bytes(dir / "out.txt"), input == "/dev/null" ? "" : "x\r\n");
      EXPECT_EQ(mode_of(dir / "out.txt"), octal(0666 & ~umask))
          << input << ", umask " << octal(umask);
    }
  }
}

TEST(NewOutputMode, ExistingOutputKeepsItsMode) {
  ScratchDirectory dir;
  write_bytes(dir / "in.txt", "x\n");
  ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0600), 0);
  write_bytes(dir / "out.txt", "old content");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0664), 0);
  ToolResult result = run_with_umask(dir.path(), 077, {"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "x\r\n");
  EXPECT_EQ(mode_of(dir / "out.txt"), "0664");
}

}  // namespace
