// The tool run with two path arguments, checked from the outside: exact
// standard output, exit status and file bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace {

// Expected output in these tests starts with this text, and its line ends are plain LF.
const std::string BANNER = "\nUnix-to-OS/2 File Conversion\n";
// No line end follows the last line, so the usage case expects the output to stop right after it.
const std::string USAGE =
    "Invalid parameter list. Your command line should be:\n"
    "\tDorvanel <Input file path/name> <Output file path/name>";

// Builds the whole output of a successful run, banner included, so a test can compare for equality
// and catch stray text.
std::string report(const std::string& input, unsigned long read, const std::string& output,
                   unsigned long written) {
  return BANNER + "\nNo. of bytes read from " + input + " was: " + std::to_string(read) +
         "\nNo. of bytes written to " + output + " was: " + std::to_string(written) + "\n";
}

// Also a whole output: after a failed open nothing follows this message, not even the byte counts.
std::string open_failure(const std::string& path) {
  return BANNER + "Unable to open file " + path + ".\n";
}

// GoogleTest builds a new fixture object for each test, so files made through one test's dir
// member are not carried over to the next.
class CommandLineMode : public ::testing::Test {
 protected:
  // Relative arguments resolve inside the scratch directory, since the tool is started there. Text
  // on standard error is recorded as a failure, but the test goes on and can still check the
  // result.
  ToolResult run(const std::vector<std::string>& arguments, const ToolInput& input = {}) {
    ToolResult result = run_tool(dir.path(), arguments, input);
    EXPECT_EQ(result.errors, "") << "nothing may be written to standard error";
    return result;
  }
  std::string path(const std::string& name) const { return dir / name; }
  // Lists names at every depth but not contents, so a test that cares about the bytes must read
  // them as well.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order; without the sort two listings of the same tree could
    // differ.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDirectory dir;
};

TEST_F(CommandLineMode, ConvertsAndReports) {
  std::string every_byte;
  for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);
  write_bytes(path("notes.txt"), "A\n\nB\n" + every_byte + "\r\n\x1a tail");
  write_bytes(path("out.txt"), std::string(10000, 'o'));  // longer than the new content

  ToolResult result = run({"notes.txt", "out.txt"});

  // A CR is added at four places: after A, after B, before byte 10 of every_byte, and before the
  // LF of the closing CR LF, whose own CR is copied as an ordinary byte.
  std::string expected = "A\r\n\nB\r\n" + every_byte.substr(0, 10) + "\r" + every_byte.substr(10) +
                         "\r\r\n\x1a tail";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path("out.txt")), expected);
  // The parts of the input add up to 269 bytes; with the four CRs 273 are written.
  EXPECT_EQ(result.output, report("notes.txt", 5 + 256 + 2 + 6, "out.txt", expected.size()));
  EXPECT_EQ(read_bytes(path("notes.txt")), "A\n\nB\n" + every_byte + "\r\n\x1a tail");
}

// An empty input is a success with two zero counts, not an error.
TEST_F(CommandLineMode, EmptyInputGivesEmptyOutput) {
  write_bytes(path("empty"), "");
  ToolResult result = run({"empty", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report("empty", 0, "out", 0));
  EXPECT_EQ(read_bytes(path("out")), "");
}

// One, three and four arguments are refused alike, and no file may appear or vanish in the
// process.
TEST_F(CommandLineMode, WrongArgumentCountPrintsUsageAndTouchesNothing) {
  write_bytes(path("in.txt"), "x\n");
  auto before = entries();
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"in.txt"}, {"in.txt", "out.txt", "extra"}, {"in.txt", "out.txt", "a", "b"}}) {
    ToolResult result = run(arguments);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, BANNER + USAGE);
  }
  EXPECT_EQ(entries(), before);
}

// The output b.txt has no directory part, so it takes docs/ from the input, and the report must
// show the name completed that way.
TEST_F(CommandLineMode, BareOutputNameLandsNextToTheInput) {
  std::filesystem::create_directories(path("docs/sub"));
  write_bytes(path("docs/a.txt"), "a\n");

  ToolResult result = run({"docs/a.txt", "b.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report("docs/a.txt", 2, "docs/b.txt", 3));
  EXPECT_EQ(read_bytes(path("docs/b.txt")), "a\r\n");
  EXPECT_FALSE(file_exists(path("b.txt")));

  // An output that names a directory of its own keeps it, relative to where the tool runs.
  result = run({"docs/a.txt", "docs/sub/c.txt"});
  EXPECT_EQ(result.output, report("docs/a.txt", 2, "docs/sub/c.txt", 3));
  EXPECT_TRUE(file_exists(path("docs/sub/c.txt")));
}

TEST_F(CommandLineMode, PathsArePrintedLiterally) {
  const std::string name = "100% f\xc3\xbcr %s %lu.txt";
  write_bytes(path(name), "z");
  ToolResult result = run({name, "out %d.txt "});
  EXPECT_EQ(result.status, 0);
  // Trailing white space is dropped from the name opened, not from the report.
  EXPECT_EQ(result.output, report(name, 1, "out %d.txt ", 1));
  EXPECT_EQ(read_bytes(path("out %d.txt")), "z");
  // A file whose name kept the blank would mean that the trimming was skipped.
  EXPECT_FALSE(file_exists(path("out %d.txt ")));

  result = run({"missing %s%n.txt", "o"});
  EXPECT_EQ(result.output, open_failure("missing %s%n.txt"));
}

// The input has to be opened before the output is created or emptied; otherwise a mistyped input
// name would cost the user an existing file.
TEST_F(CommandLineMode, MissingInputLeavesTheOutputAlone) {
  write_bytes(path("existing.txt"), "keep me");
  ToolResult result = run({"missing.txt", "existing.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("missing.txt"));
  EXPECT_EQ(read_bytes(path("existing.txt")), "keep me");

  result = run({"missing.txt", "new.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(path("new.txt")));
}

TEST_F(CommandLineMode, NamesThatAreNeverOpened) {
  write_bytes(path("in.txt"), "x\n");
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "y\n");
  auto before = entries();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each row carries the full expected output. Failures on the input come first, then failures on
  // the output, where the message shows the completed name, such as "sub/".
  const Case cases[] = {
      {{"", "out"}, open_failure("")},
      {{"  ", "out"}, open_failure("  ")},
      {{",in.txt", "out"}, open_failure(",in.txt")},
      {{"sub", "out"}, open_failure("sub")},                  // a directory as input
      {{"in.txt", ""}, open_failure("")},                     // completes to nothing
      {{"sub/in.txt", ""}, open_failure("sub/")},             // completes to a directory
      {{"in.txt", "sub"}, open_failure("sub")},               // a directory as output
      {{"in.txt", " \t"}, open_failure(" \t")},
      {{"in.txt", ",out"}, open_failure(",out")},
      {{"in.txt", "nodir/out"}, open_failure("nodir/out")},
  };
  for (const Case& c : cases) {
    ToolResult result = run(c.arguments);
    EXPECT_EQ(result.status, 8) << c.message;
    EXPECT_EQ(result.output, c.message);
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(read_bytes(path("in.txt")), "x\n");
}

// Besides other spellings of the path, this covers links, for which comparing the names as text
// cannot show that both lead to one file.
TEST_F(CommandLineMode, RefusesTheInputAsOutputByAnyName) {
  std::filesystem::create_directories(path("sub"));
  const std::string content = "line one\nline two\n";
  write_bytes(path("in.txt"), content);
  // The link's target is relative and resolves from the directory that holds the link, so it
  // reaches in.txt wherever the scratch directory lies.
  std::filesystem::create_symlink("in.txt", path("link.txt"));
  // A hard link is a second name of equal standing, so even resolving the path does not lead back
  // to in.txt; the identity of the file has to be compared.
  std::filesystem::create_hard_link(path("in.txt"), path("hard.txt"));
  struct Case {
    std::string input;
    std::string output;
    std::string shown;
  };
  const Case cases[] = {
      {"in.txt", "in.txt", "in.txt"},
      {"in.txt", "./in.txt", "./in.txt"},
      {"in.txt", path("in.txt"), path("in.txt")},
      {path("in.txt"), "in.txt", path("in.txt")},  // completed from the input's directory
      {"in.txt", "sub/../in.txt", "sub/../in.txt"},
      {"in.txt", "link.txt", "link.txt"},
      {"link.txt", "in.txt", "in.txt"},
      {"in.txt", "hard.txt", "hard.txt"},
      {"in.txt", "in.txt  ", "in.txt  "},
  };
  for (const Case& c : cases) {
    ToolResult result = run({c.input, c.output});
    EXPECT_EQ(result.status, 8) << c.output;
    EXPECT_EQ(result.output, open_failure(c.shown));
    EXPECT_EQ(read_bytes(path("in.txt")), content);
  }
}

TEST_F(CommandLineMode, RefusesAReadOnlyOutput) {
  write_bytes(path("in.txt"), "x\n");
  write_bytes(path("locked.txt"), "old");
  // Mode 0444 lets everyone read and nobody write, so opening for output fails while the content
  // can still be checked.
  chmod(path("locked.txt").c_str(), 0444);
  ToolResult result = run({"in.txt", "locked.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("locked.txt"));
  EXPECT_EQ(read_bytes(path("locked.txt")), "old");
}

// On Linux /dev/full can be opened, but writes to it fail as if the disk were full. The message
// therefore speaks of writing, not opening, and no byte counts are printed.
TEST_F(CommandLineMode, WriteFailureIsReported) {
  write_bytes(path("in.txt"), std::string(20000, 'x') + "\n");
  ToolResult result = run({"in.txt", "/dev/full"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + "Unable to write file /dev/full.\n");

  write_bytes(path("small.txt"), "x\n");  // written only at the close
  result = run({"small.txt", "/dev/full"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, BANNER + "Unable to write file /dev/full.\n");
}

// The counts come from the conversion, so /dev/null still reports 3 bytes written for 2 read.
TEST_F(CommandLineMode, DeviceOutputIsWrittenAsItIs) {
  write_bytes(path("in.txt"), "x\n");
  ToolResult result = run({"in.txt", "/dev/null"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, report("in.txt", 2, "/dev/null", 3));
}

TEST_F(CommandLineMode, RefusesFilesLockedByAnotherRun) {
  write_bytes(path("in.txt"), "x\n");
  write_bytes(path("busy.txt"), "busy");
  // Another run writing busy.txt holds a write lock on it; one reading in.txt a read lock.
  int writer = open(path("busy.txt").c_str(), O_RDWR);
  // Zero start and length make the lock cover the whole file, and an open file description lock
  // needs the process id field to be zero.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);

  ToolResult result = run({"in.txt", "busy.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("busy.txt"));
  // A write lock keeps readers out too, and the refused input must not leave an output behind.
  result = run({"busy.txt", "out.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("busy.txt"));
  EXPECT_FALSE(file_exists(path("out.txt")));
  // Closing the descriptor gives up the write lock, so busy.txt can serve as the input further
  // down.
  close(writer);

  int reader = open(path("in.txt").c_str(), O_RDONLY);
  lock.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &lock), 0);
  // The input is free again, so the refusal comes from the read lock on in.txt, which shuts out a
  // writer.
  result = run({"busy.txt", "in.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure("in.txt"));
  EXPECT_EQ(read_bytes(path("in.txt")), "x\n");
  result = run({"in.txt", "out.txt"});  // reading alongside another reader is fine
  EXPECT_EQ(result.status, 0);
  close(reader);
  EXPECT_EQ(read_bytes(path("busy.txt")), "busy");
}

// The limit applies to the path as given or completed, not to the absolute path, which is longer
// still. A path over it must be refused, because a shortened one could name a different file.
TEST_F(CommandLineMode, LongPathsAreRefusedWhole) {
  // 259 characters fit: 100 + '/' + 158.
  const std::string directory(100, 'd');
  std::filesystem::create_directories(path(directory));
  const std::string longest = directory + "/" + std::string(158, 'f');
  write_bytes(path(longest), "x\n");
  ToolResult result = run({longest, "o"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path(directory + "/o")), "x\r\n");

  // 260 characters do not, even if a file of that name exists.
  const std::string too_long = directory + "/" + std::string(159, 'f');
  write_bytes(path(too_long), "x\n");
  result = run({too_long, "o2"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure(too_long));
  EXPECT_FALSE(file_exists(path(directory + "/o2")));

  // The same long name in the output position, where the existing file must keep its bytes.
  result = run({longest, too_long});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, open_failure(too_long));
  EXPECT_EQ(read_bytes(path(too_long)), "x\n");

  // A bare name that fits alone but not behind the input's directory: never cut.
  const std::string name(158, 'n');  // 101 + 158 = 259 fits
  result = run({longest, name});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(file_exists(path(directory + "/" + name)));
  result = run({longest, name + "n"});  // 260
  EXPECT_EQ(result.status, 8);
  // This message shows the name as typed, without the directory that made it too long.
  EXPECT_EQ(result.output, open_failure(name + "n"));
  EXPECT_FALSE(file_exists(path(directory + "/" + name + "n")));
  // Falling back to the bare name in the directory the tool runs in would be wrong as well.
  EXPECT_FALSE(file_exists(path(name + "n")));
}

}  // namespace
