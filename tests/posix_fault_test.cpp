// Faults injected into the real binary: read and write errors (through a
// preloaded library), and runs racing each other over the same files. In
// every case the tool says the truth and no input is changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "support/blackbox_fixture.h"
#include "support/directory_names.h"
#include "support/expected_output.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"
#include "tool_runner.h"

namespace {

std::string text_of_size(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "some line of text\n";
  text.resize(size);
  return text;
}

class InjectedFaults : public BlackBoxTest {
 protected:
  void SetUp() override {
    // The faults find their file by the name the system gives it, links resolved.
    directory = std::filesystem::canonical(dir.path()).string();
    write_bytes(input_path(), input_text);
  }
  std::string input_path() const { return directory + "/in.txt"; }
  std::string output_path() const { return directory + "/out.txt"; }

  // Runs the tool with `arguments` and `faults` (NAME=VALUE) applied to `target`.
  ToolResult run_with_faults(const std::vector<std::string>& arguments, const std::string& target,
                             const std::vector<std::string>& faults, const ToolInput& answers = {}) {
    ToolInput input = answers;
    input.environment = {tool_preload_entry(DORVANEL_FAULT_LIBRARY), "DORVANEL_FAULT_PATH=" + target,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
    input.environment.insert(input.environment.end(), faults.begin(), faults.end());
    ToolResult result = run(arguments, input);
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(input_path()), input_text) << "the input changed";
    return result;
  }

  // Runs in.txt -> out.txt with `fault` (NAME=VALUE) applied to `target`.
  ToolResult run_with_fault(const std::string& target, const std::string& fault) {
    return run_with_faults({"in.txt", "out.txt"}, target, {fault});
  }

  // The writes the output takes: 8192 bytes each, the last made by the close.
  std::size_t output_writes() const { return (convert_by_run_rule(input_text).size() + 8191) / 8192; }

  // Every new file the tool makes beside the output: where its writes go.
  std::string new_file_paths() const { return directory + "/.dorvanel-*"; }

  std::string directory;
  const std::string input_text = text_of_size(3 * 8192 + 100);
  const std::string old_output = "the old output, which a failed run must leave as it is\n";
};

TEST_F(InjectedFaults, ReadErrorPartWayIsReported) {
  for (const char* after : {"0", "8192", "20000"}) {
    SCOPED_TRACE(after);
    ToolResult result =
        run_with_fault(input_path(), std::string("DORVANEL_FAIL_READ_AFTER=") + after);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + read_failure("in.txt", line_end));
  }
}

// A failed write, wherever it falls, is reported; the conversion never
// takes the output's name, so an existing output keeps every byte and a
// new one never appears. Nothing is left beside them.
TEST_F(InjectedFaults, AFailedWriteLeavesTheOldOutputWhole) {
  const std::size_t output_size = convert_by_run_rule(input_text).size();
  const std::size_t write_count = output_writes();
  ASSERT_GE(write_count, 3u) << "a write in the middle needs one before it and one after";
  std::vector<std::string> faults;
  // Out of room part-way, at the final write made by the close, one byte short.
  for (std::size_t after : {std::size_t{0}, std::size_t{5000}, std::size_t{3 * 8192}, output_size - 1}) {
    faults.push_back("DORVANEL_FAIL_WRITE_AFTER=" + std::to_string(after));
  }
  // One lost write, each in turn.
  for (std::size_t call = 1; call <= write_count; ++call) {
    faults.push_back("DORVANEL_FAIL_WRITE_CALL=" + std::to_string(call));
  }
  // Writes that take nothing (a caller that kept trying would end with 99), the last one the close's.
  for (std::size_t from : {std::size_t{1}, std::size_t{2}, write_count}) {
    faults.push_back("DORVANEL_ZERO_WRITES_FROM=" + std::to_string(from));
  }
  faults.push_back("DORVANEL_FAIL_CLOSE=1");
  for (bool output_exists : {true, false}) {
    for (const std::string& fault : faults) {
      SCOPED_TRACE(fault + (output_exists ? ", over an existing output" : ", a new output"));
      if (output_exists) write_bytes(output_path(), old_output);
      const auto before = entries();
      ToolResult result = run_with_fault(new_file_paths(), fault);
      EXPECT_EQ(result.status, 8);
      EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
      EXPECT_EQ(entries(), before) << "no new file is left, and no output appears";
      if (output_exists) {
        EXPECT_EQ(read_bytes(output_path()), old_output);
      }
      std::filesystem::remove(output_path());
    }
  }
  // The faults take effect only where they say.
  write_bytes(output_path(), old_output);
  ToolResult result = run_with_faults({"in.txt", "out.txt"}, new_file_paths(),
                                      {"DORVANEL_FAIL_WRITE_AFTER=" + std::to_string(output_size),
                                       "DORVANEL_FAIL_WRITE_CALL=" + std::to_string(write_count + 1)});
  EXPECT_EQ(result.status, 0) << "everything fitted, and no write was left to fail";
  EXPECT_PRED_FORMAT2(same_bytes, read_bytes(output_path()), convert_by_run_rule(input_text));
}

TEST_F(InjectedFaults, AFailedReadLeavesTheOldOutputWhole) {
  write_bytes(output_path(), old_output);
  const auto before = entries();
  ToolResult result = run_with_fault(input_path(), "DORVANEL_FAIL_READ_AFTER=8192");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(read_bytes(output_path()), old_output);
}

// The final copy of an output written in place (a hard-linked output):
// a read of the conversion that fails is no end of it, and a write into
// the output that fails is a failed run. Where the first call fails,
// nothing of the output has changed.
TEST_F(InjectedFaults, AFailedFinalCopyOfAnOutputWrittenInPlaceIsReported) {
  struct Case {
    std::string target;
    std::string fault;
  };
  // The conversion's temporary file beside the output has no name by then, only its first one.
  for (const Case& c : {Case{new_file_paths(), "DORVANEL_FAIL_READ_AFTER=0"},
                        Case{output_path(), "DORVANEL_FAIL_WRITE_CALL=1"},
                        Case{output_path(), "DORVANEL_FAIL_WRITE_AFTER=0"}}) {
    SCOPED_TRACE(c.fault);
    write_bytes(output_path(), old_output);
    ASSERT_EQ(link(output_path().c_str(), (directory + "/other.txt").c_str()), 0);
    const auto before = entries();
    ToolResult result = run_with_fault(c.target, c.fault);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read_bytes(output_path()), old_output);
    std::filesystem::remove(output_path());
    std::filesystem::remove(directory + "/other.txt");
  }
}

// Where the new file beside an existing output cannot be made: no right
// to the directory, a read-only file system, no room or no quota left for
// one more file mean the output is written in place; any other failure
// refuses the output, untouched.
TEST_F(InjectedFaults, ANewFileThatCannotBeMadeMeansInPlaceOrARefusal) {
  struct Case {
    int error;
    bool in_place;
  };
  for (const Case& c : {Case{EACCES, true}, Case{EPERM, true}, Case{EROFS, true}, Case{ENOSPC, true},
                        Case{EDQUOT, true}, Case{EIO, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    write_bytes(output_path(), old_output);
    struct stat before = {};
    ASSERT_EQ(stat(output_path().c_str(), &before), 0);
    ToolResult result = run_with_fault("", "DORVANEL_FAIL_NEW_FILE=" + std::to_string(c.error));
    struct stat after = {};
    ASSERT_EQ(stat(output_path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "no new file took the name";
    if (c.in_place) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(output_path()), convert_by_run_rule(input_text));
    } else {
      EXPECT_EQ(result.status, 8);
      EXPECT_EQ(result.output, banner(line_end) + open_failure("out.txt", line_end));
      EXPECT_EQ(read_bytes(output_path()), old_output);
    }
    EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
}

// With the locks out of the way, as on a file system without them, the
// output is still never the input, by whatever name it is given.
TEST_F(InjectedFaults, TheInputIsNeverTheOutputWithoutLocks) {
  const std::vector<std::string> no_locks = {"DORVANEL_FAIL_LOCKS=1"};
  // The faults take effect: a file another holder has locked is taken.
  const std::string held = directory + "/held.txt";
  write_bytes(held, "held");
  int holder = open(held.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(run({"in.txt", "held.txt"}).status, 8) << "the lock refuses";
  EXPECT_EQ(run_with_faults({"in.txt", "held.txt"}, "", no_locks).status, 0) << "no lock refuses";
  close(holder);

  ASSERT_EQ(link(input_path().c_str(), (directory + "/hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("in.txt", (directory + "/soft.txt").c_str()), 0);
  for (const std::string& output :
       {std::string("in.txt"), std::string("./in.txt"), input_path(), std::string("hard.txt"),
        std::string("soft.txt")}) {
    SCOPED_TRACE(output);
    ToolResult result = run_with_faults({"in.txt", output}, "", no_locks);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + open_failure(output, line_end));
  }
  // In the interactive mode the output question is asked again.
  write_bytes(directory + "/answers", "in.txt\nin.txt\nhard.txt\n\n");
  ToolResult result =
      run_with_faults({}, "", no_locks, {ToolInput::FILE_PATH, directory + "/answers", {}});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + input_prompt(line_end) + output_prompt(line_end) +
                               open_retry("in.txt") + output_prompt(line_end) +
                               open_retry("hard.txt") + output_prompt(line_end));
}

TEST_F(InjectedFaults, InterruptedCallsAreMadeAgain) {
  // A signal may interrupt a read or a write before it does anything.
  const std::string expected = convert_by_run_rule(input_text);
  const std::string done =
      report("in.txt", input_text.size(), "out.txt", expected.size(), line_end);
  for (const std::string& target : {input_path(), new_file_paths()}) {
    SCOPED_TRACE(target);
    ToolResult result = run_with_fault(target, "DORVANEL_INTERRUPT=1");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, banner(line_end) + done);
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(output_path()), expected);
  }
  const std::string answers = directory + "/answers";
  write_bytes(answers, "in.txt\nout.txt\n");
  ToolResult result = run_with_faults({}, answers, {"DORVANEL_INTERRUPT=1"},
                                      {ToolInput::FILE_PATH, answers, {}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            banner(line_end) + input_prompt(line_end) + output_prompt(line_end) + done);
}

TEST_F(InjectedFaults, NoOutputIsCreatedWhenTheInputCannotBeRead) {
  ToolResult result = run({"missing.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(output_path()));
}

// Two runs at once over files they share: each completes with the right
// bytes or is refused, and what a run reads is never changed under it.
TEST(ParallelRuns, OverlappingFilesAreNeverCorrupted) {
  const std::string x_text = text_of_size(4000000);  // large enough for the runs to overlap
  const std::string y_text = text_of_size(3000000) + "\n\nend";
  const std::string x_once = convert_by_run_rule(x_text), y_once = convert_by_run_rule(y_text);
  const std::string x_twice = convert_by_run_rule(x_once), y_twice = convert_by_run_rule(y_once);
  const std::string refusal = banner(output_line_end()) + "Unable to open file ";
  int completed = 0, refused = 0;
  for (int round = 0; round < 30; ++round) {
    ScratchDirectory dir;
    write_bytes(dir / "x", x_text);
    write_bytes(dir / "y", y_text);
    write_bytes(dir / "z", "old z");
    bool reverse = round % 2 == 1;  // A: x -> y; B: y -> z, or y -> x (a cycle)
    const std::string b_output = reverse ? "x" : "z";
    ToolResult a, b;
    std::thread first([&] { a = run_tool(dir.path(), {"x", "y"}); });
    std::thread second([&] { b = run_tool(dir.path(), {"y", b_output}); });
    first.join();
    second.join();
    for (const ToolResult* result : {&a, &b}) {
      ASSERT_TRUE(result->status == 0 || result->status == 8) << result->output;
      (result->status == 0 ? completed : refused)++;
    }
    std::string x = read_bytes(dir / "x"), y = read_bytes(dir / "y");
    std::string b_out = read_bytes(dir / b_output);
    for (const ToolResult* result : {&a, &b}) {
      if (result->status == 8) {
        EXPECT_EQ(result->output.rfind(refusal, 0), 0u) << result->output;
      }
    }
    // A's output is either untouched or whole.
    if (!reverse) {
      EXPECT_PRED_FORMAT2(same_bytes, x, x_text);
      EXPECT_PRED_FORMAT2(same_bytes, y, a.status == 0 ? x_once : y_text);
      if (b.status == 0) {
        EXPECT_TRUE(b_out == y_once || b_out == x_twice);
      } else {
        EXPECT_PRED_FORMAT2(same_bytes, b_out, "old z");
      }
    } else {
      // Both can complete only one after the other; then each saw whole files.
      if (a.status == 0 && b.status == 0) {
        EXPECT_TRUE((y == x_once && x == x_twice) || (x == y_once && y == y_twice));
      } else if (a.status == 0) {
        EXPECT_PRED_FORMAT2(same_bytes, x, x_text);
        EXPECT_PRED_FORMAT2(same_bytes, y, x_once);
      } else if (b.status == 0) {
        EXPECT_PRED_FORMAT2(same_bytes, y, y_text);
        EXPECT_PRED_FORMAT2(same_bytes, x, y_once);
      } else {
        EXPECT_PRED_FORMAT2(same_bytes, x, x_text);
        EXPECT_PRED_FORMAT2(same_bytes, y, y_text);
      }
    }
    // One failed round says it all; 29 more would only repeat it.
    if (HasFailure()) return;
  }
  std::cout << "parallel runs: " << completed << " completed, " << refused << " refused\n";
}

// The last step, with the renames a file system may lack and an editor's
// save made right before it: an existing output is exchanged with the new
// file (where the exchange brings back another program's file, that file
// is put back; without RENAME_EXCHANGE the name is looked at, then
// renamed), a new one takes the free name (without RENAME_NOREPLACE by a
// second link, the first then removed). A file saved meanwhile is left
// alone, status 8, and no new file stays beside it.
TEST_F(InjectedFaults, TheLastRenameKeepsItsPromiseWithoutRenameFlagsAndAfterASaveMeanwhile) {
  const std::string saved_text = "saved by an editor right before the rename\n";
  const std::string saved = directory + "/saved.tmp";
  const std::string no_flags = "DORVANEL_NO_RENAME_FLAGS=1";
  const std::string no_unnamed = "DORVANEL_NO_UNNAMED_FILES=1";
  const std::string save = "DORVANEL_SAVE_BEFORE_RENAME=" + saved;
  struct Case {
    const char* what;
    bool output_exists;
    std::vector<std::string> faults;
  };
  for (const Case& c : {Case{"exchanged, the other file put back", true, {save}},
                        Case{"no exchange: looked at, renamed", true, {no_flags}},
                        Case{"no exchange: looked at, the other file seen", true, {no_flags, save}},
                        Case{"a new output, the name taken meanwhile", false, {no_unnamed, save}},
                        Case{"a new output by a second link", false, {no_unnamed, no_flags}},
                        Case{"a new output by a second link, the name taken", false, {no_unnamed, no_flags, save}}}) {
    SCOPED_TRACE(c.what);
    const bool saved_meanwhile = c.faults.back() == save;
    if (c.output_exists) {
      write_bytes(output_path(), old_output);
      ASSERT_EQ(chmod(output_path().c_str(), 0640), 0);
    }
    if (saved_meanwhile) write_bytes(saved, saved_text);
    ToolResult result = run_with_faults({"in.txt", "out.txt"}, "", c.faults);
    if (saved_meanwhile) {
      EXPECT_EQ(result.status, 8);
      EXPECT_EQ(result.output, banner(line_end) + write_failure("out.txt", line_end));
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(output_path()), saved_text);
    } else {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_PRED_FORMAT2(same_bytes, read_bytes(output_path()), convert_by_run_rule(input_text));
      struct stat status = {};
      ASSERT_EQ(stat(output_path().c_str(), &status), 0);
      EXPECT_EQ(status.st_nlink, 1u) << "no second name stays";
      if (c.output_exists) {
        EXPECT_EQ(status.st_mode & 07777, 0640u);
      }
    }
    EXPECT_EQ(names_in(directory), (std::vector<std::string>{"in.txt", "out.txt"}));
    std::filesystem::remove(output_path());
  }
}

}  // namespace
