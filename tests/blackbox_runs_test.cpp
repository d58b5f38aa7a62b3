// Runs of the tool that go the same way on every platform, checked from the
// outside: exact standard output (in the platform's line end), exit status
// and file bytes. Paths are written with '/', which every platform takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/blackbox_fixture.h"
#include "support/expected_output.h"
#include "support/run_rule_model.h"
#include "support/same_bytes.h"
#include "tool_runner.h"

namespace {

using CommandLineMode = BlackBoxTest;

// Each run is checked on its exit status, the bytes written, the printed report and the input,
// which must stay as it was. In "A\n\nB\n" a CR goes before the first LF of the pair and before
// the LF after B, so 5 bytes become 7.
TEST_F(CommandLineMode, ConvertsAndReports) {
  std::string every_byte;
  for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);
  struct Case {
    std::string input;
    std::string output;
  };
  // Byte 10 of every_byte is the LF, so the expected text is split there to put a CR in. The CR LF
  // near the end gains a CR too, because the byte before its LF is not an LF. Four runs of LFs
  // take the long case from 269 bytes to 273.
  const Case cases[] = {
      {"", ""},
      {"A\n\nB\n", "A\r\n\nB\r\n"},
      {"A\n\nB\n" + every_byte + "\r\n\x1a tail",
       "A\r\n\nB\r\n" + every_byte.substr(0, 10) + "\r" + every_byte.substr(10) + "\r\r\n\x1a tail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    // The hand-written output is checked against the model first, so a mistake in the table stops
    // the test before the tool is run.
    ASSERT_EQ(convert_by_run_rule(c.input), c.output);
    write_bytes(path("notes.txt"), c.input);
    write_bytes(path("out.txt"), std::string(10000, 'o'));  // longer than the new content

    ToolResult result = run({"notes.txt", "out.txt"});

    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(same_bytes, read_bytes(path("out.txt")), c.output);
    EXPECT_EQ(result.output, banner(line_end) + report("notes.txt", c.input.size(), "out.txt",
                                                       c.output.size(), line_end));
    EXPECT_EQ(read_bytes(path("notes.txt")), c.input);
  }
}

// Too few or too many arguments must end in status 8 with the usage text. The listing is compared
// after the last run, so a file left behind by an earlier one still fails the test.
TEST_F(CommandLineMode, WrongArgumentCountPrintsUsageAndTouchesNothing) {
  write_bytes(path("in.txt"), "x\n");
  auto before = entries();
  // There are no options: a lone --help or /? is one argument, too few.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"in.txt"}, {"in.txt", "out.txt", "extra"}, {"in.txt", "out.txt", "a", "b"},
           {"--help"}, {"-h"}, {"--version"}, {"/?"}}) {
    ToolResult result = run(arguments);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, banner(line_end) + usage(line_end));
  }
  EXPECT_EQ(entries(), before);
}

// Many tools take a lone dash for standard input or output; here it must name a file in both
// positions.
TEST_F(CommandLineMode, ADashIsAnOrdinaryFileName) {
  write_bytes(path("-"), "dash\n");
  ToolResult result = run({"-", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("-", 5, "out.txt", 6, line_end));
  EXPECT_EQ(read_bytes(path("out.txt")), "dash\r\n");

  // The file named - still holds the first run's input, so this run also shows that old content is
  // replaced.
  write_bytes(path("in.txt"), "in\n");
  result = run({"in.txt", "-"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 3, "-", 4, line_end));
  EXPECT_EQ(read_bytes(path("-")), "in\r\n");
}

// An output name without a directory part is completed with the input's directory: docs/a.txt and
// b.txt give docs/b.txt, and the report shows the completed name.
TEST_F(CommandLineMode, BareOutputNameLandsNextToTheInput) {
  std::filesystem::create_directories(path("docs/sub"));
  write_bytes(path("docs/a.txt"), "a\n");

  ToolResult result = run({"docs/a.txt", "b.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("docs/a.txt", 2, "docs/b.txt", 3, line_end));
  EXPECT_EQ(read_bytes(path("docs/b.txt")), "a\r\n");
  EXPECT_FALSE(file_exists(path("b.txt")));

  // An output that names a directory of its own keeps it, relative to where the tool runs.
  result = run({"docs/a.txt", "docs/sub/c.txt"});
  EXPECT_EQ(result.output,
            banner(line_end) + report("docs/a.txt", 2, "docs/sub/c.txt", 3, line_end));
  EXPECT_TRUE(file_exists(path("docs/sub/c.txt")));
}

// The names hold printf conversions, which would be replaced, or would read missing arguments, if
// a name were used as a format string. The bytes outside ASCII must come back unchanged too.
TEST_F(CommandLineMode, PathsArePrintedLiterally) {
  const std::string name = "100% f\xc3\xbcr %s %lu.txt";  // UTF-8, with printf's % signs
  const std::string output = "\xc3\xa9t\xc3\xa9 %d.txt";
  write_bytes(path(name), "A\n\nB\n");
  ToolResult result = run({name, output + " "});
  EXPECT_EQ(result.status, 0);
  // Trailing white space is dropped from the name opened, not from the report.
  EXPECT_EQ(result.output, banner(line_end) + report(name, 5, output + " ", 7, line_end));
  EXPECT_EQ(read_bytes(path(output)), "A\r\n\nB\r\n");

  result = run({"missing %s%n.txt", "o"});
  EXPECT_EQ(result.output, banner(line_end) + open_failure("missing %s%n.txt", line_end));
}

// An input that cannot be opened must end the run before the output is touched: an old output
// keeps its bytes and a new one is not created.
TEST_F(CommandLineMode, MissingInputLeavesTheOutputAlone) {
  write_bytes(path("existing.txt"), "keep me");
  ToolResult result = run({"missing.txt", "existing.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("missing.txt", line_end));
  EXPECT_EQ(read_bytes(path("existing.txt")), "keep me");

  result = run({"missing.txt", "new.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_FALSE(file_exists(path("new.txt")));
}

// The first four rows fail on the input; the others have a good input and fail on the output.
// Afterwards the directory must hold the same entries, so a refused name may not leave a new file
// behind.
TEST_F(CommandLineMode, NamesThatAreNeverOpened) {
  write_bytes(path("in.txt"), "x\n");
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "y\n");
  auto before = entries();
  struct Case {
    std::vector<std::string> arguments;
    // The name the failure message prints. For an output it is the completed one: an empty output
    // beside sub/in.txt becomes "sub/", while one beside in.txt stays empty.
    std::string shown;
  };
  const Case cases[] = {
      {{"", "out"}, ""},
      {{"  ", "out"}, "  "},
      {{",in.txt", "out"}, ",in.txt"},
      {{"sub", "out"}, "sub"},               // a directory as input
      {{"in.txt", ""}, ""},                  // completes to nothing
      {{"sub/in.txt", ""}, "sub/"},          // completes to a directory
      {{"in.txt", "sub"}, "sub"},            // a directory as output
      {{"in.txt", " \t"}, " \t"},
      {{"in.txt", ",out"}, ",out"},
      {{"in.txt", "nodir/out"}, "nodir/out"},
  };
  for (const Case& c : cases) {
    ToolResult result = run(c.arguments);
    EXPECT_EQ(result.status, 8) << c.shown;
    EXPECT_EQ(result.output, banner(line_end) + open_failure(c.shown, line_end));
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(read_bytes(path("in.txt")), "x\n");
}

// Emptying the output on opening would destroy the input before it is read, so an output that
// leads to the same file is refused however it is spelled. The content is checked after each row,
// which ties any damage to the row that did it.
TEST_F(CommandLineMode, RefusesTheInputAsOutputByAnyName) {
  std::filesystem::create_directories(path("sub"));
  const std::string content = "line one\nline two\n";
  write_bytes(path("in.txt"), content);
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
      {"in.txt", "in.txt  ", "in.txt  "},
  };
  for (const Case& c : cases) {
    ToolResult result = run({c.input, c.output});
    EXPECT_EQ(result.status, 8) << c.output;
    EXPECT_EQ(result.output, banner(line_end) + open_failure(c.shown, line_end));
    EXPECT_EQ(read_bytes(path("in.txt")), content);
  }
}

TEST_F(CommandLineMode, RefusesAReadOnlyOutput) {
  namespace fs = std::filesystem;
  write_bytes(path("in.txt"), "x\n");
  write_bytes(path("locked.txt"), "old");
  // Removing just the write bits leaves the read permission alone, so the content can still be
  // read back below.
  fs::permissions(path("locked.txt"), fs::perms::owner_write | fs::perms::group_write |
                                          fs::perms::others_write, fs::perm_options::remove);
  ToolResult result = run({"in.txt", "locked.txt"});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + open_failure("locked.txt", line_end));
  EXPECT_EQ(read_bytes(path("locked.txt")), "old");
  // Some systems refuse to remove a read-only file with the scratch directory.
  fs::permissions(path("locked.txt"), fs::perms::owner_write, fs::perm_options::add);
}

// Here the two names come from standard input. Expected output is pieced together from questions
// and retry messages in the order they should appear; the answers themselves are not echoed.
class InteractiveMode : public BlackBoxTest {
 protected:
  // Two separate LFs take this input from 4 bytes to 6.
  void SetUp() override { write_bytes(path("in.txt"), "a\nb\n"); }

  std::string start() const { return banner(line_end) + input_prompt(line_end); }
  std::string ask_input() const { return input_prompt(line_end); }
  std::string ask_output() const { return output_prompt(line_end); }
};

// A name that cannot be opened brings a retry message and the same question again, so three
// answers meet two input questions and one output question. With CR LF answers, the CR must not
// become part of a name.
TEST_F(InteractiveMode, DialogueFromAFileWithEitherLineEnd) {
  for (std::string answer_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(answer_end.size());
    ToolResult result = answer_from_file("missing.txt" + answer_end + "in.txt" + answer_end +
                                         "out.txt" + answer_end);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, start() + open_retry("missing.txt") + ask_input() + ask_output() +
                                 report("in.txt", 4, "out.txt", 6, line_end));
    EXPECT_EQ(read_bytes(path("out.txt")), "a\r\nb\r\n");
  }
}

// An empty answer or the end of the input ends the run with status 8 at whichever question it
// meets, even after a retry. Valid names that follow an empty answer must not be used.
TEST_F(InteractiveMode, EmptyAnswersEndTheRun) {
  struct Case {
    std::string answers;
    std::string asked;  // what follows the first question
  };
  const Case cases[] = {
      {"", ""},
      {"\nin.txt\nout.txt\n", ""},
      {"missing.txt\n\nin.txt\n", open_retry("missing.txt") + ask_input()},
      {"in.txt\n\nout.txt\n", ask_output()},
      {"in.txt", ask_output()},  // input ends after the first answer
      {"in.txt\x1a", ask_output()},
  };
  for (const Case& c : cases) {
    ToolResult result = answer_from_file(c.answers);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, start() + c.asked);
    EXPECT_FALSE(file_exists(path("out.txt")));
  }
}

// Three blanks are not an empty answer: they are tried as a name and refused. The leading blank of
// lead.txt belongs to the file name, while trailing blanks and tabs are dropped for opening but
// kept in the report.
TEST_F(InteractiveMode, AnswersAreTakenAsTyped) {
  write_bytes(path(" lead.txt"), "x");
  ToolResult result = answer_from_file("   \n lead.txt  \nout.txt \t\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, start() + open_retry("   ") + ask_input() + ask_output() +
                               report(" lead.txt  ", 1, "out.txt \t", 1, line_end));
  EXPECT_EQ(read_bytes(path("out.txt")), "x");
}

TEST_F(InteractiveMode, AnswersHoldingAZeroByteAreRefusedNeverCut) {
  // Cut at its zero byte, the answer would name another file: "in" or "out";
  // one that starts with it is no empty answer either.
  write_bytes(path("in"), "not the input");
  write_bytes(path("out"), "keep");
  const std::string zero(1, '\0');
  ToolResult result = answer_from_file("in" + zero + ".txt\n" + zero + "in.txt\nin.txt\nout" + zero +
                                       ".bak\n" + zero + "out\n\n");
  EXPECT_EQ(result.status, 8);
  // Each retry message shows what stands before the zero byte: "in" or "out", or nothing when the
  // answer starts with it. The final empty answer ends the run.
  EXPECT_EQ(result.output, start() + open_retry("in") + ask_input() + open_retry("") + ask_input() +
                               ask_output() + open_retry("out") + ask_output() + open_retry("") +
                               ask_output());
  EXPECT_EQ(read_bytes(path("out")), "keep");
  EXPECT_EQ(read_bytes(path("in")), "not the input");
}

// The bare in.txt completes to sub/in.txt, the input itself, and the longer path reaches it by
// another route. Both bring the output question back, until the empty answer ends the run.
TEST_F(InteractiveMode, OutputNamingTheInputIsAskedAgain) {
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/in.txt"), "s\n");
  ToolResult result = answer_from_file("sub/in.txt\nin.txt\nsub/../sub/in.txt\n\n");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, start() + ask_output() + open_retry("sub/in.txt") + ask_output() +
                               open_retry("sub/../sub/in.txt") + ask_output());
  EXPECT_EQ(read_bytes(path("sub/in.txt")), "s\n");
}

// The answer folder completes to a directory and fails; nodir/x keeps its own directory, which
// does not exist; out.txt completes to sub/out.txt. The input is not asked for again.
TEST_F(InteractiveMode, OutputAnswersAreCompletedFromTheInput) {
  std::filesystem::create_directories(path("sub/folder"));
  write_bytes(path("sub/in.txt"), "s\n");
  ToolResult result = answer_from_file("sub/in.txt\nfolder\nnodir/x\nout.txt\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, start() + ask_output() + open_retry("sub/folder") + ask_output() +
                               open_retry("nodir/x") + ask_output() +
                               report("sub/in.txt", 2, "sub/out.txt", 3, line_end));
  EXPECT_EQ(read_bytes(path("sub/out.txt")), "s\r\n");
  EXPECT_FALSE(file_exists(path("out.txt")));
}

// A pipe differs from a file here: text that arrived along with the first answer does not answer
// the second question, so both runs stop there with status 8.
TEST_F(InteractiveMode, PipeInput) {
  for (std::string answer_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(answer_end.size());
    // Ctrl-Z ends console input: the output question meets the end at once.
    ToolResult result = answer_from_pipe("in.txt\x1aout.txt" + answer_end);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, start() + ask_output());
    EXPECT_FALSE(file_exists(path("out.txt")));

    // Everything received with the first answer is dropped before the second question.
    result = answer_from_pipe("in.txt" + answer_end + "out.txt" + answer_end);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(result.output, start() + ask_output());
    EXPECT_FALSE(file_exists(path("out.txt")));
  }
}

}  // namespace
