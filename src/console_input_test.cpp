#include "console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source that delivers scripted blocks; an entry of "<error>" is a read
// error, and after the script the source has no more data. Answers are
// read by the tool's own discard-then-read sequence.
struct ScriptedConsole {
  std::vector<std::string> blocks;
  std::size_t next = 0;
  ConsoleInput input;

  explicit ScriptedConsole(ConsoleSource source) {
    input.source = source;
    input.read_block = [this](unsigned char* raw, std::size_t room) -> std::ptrdiff_t {
      if (next == blocks.size()) return 0;
      const std::string& block = blocks[next++];
      if (block == "<error>") return -1;
      EXPECT_LE(block.size(), room);
      block.copy(reinterpret_cast<char*>(raw), block.size());
      return static_cast<std::ptrdiff_t>(block.size());
    };
  }

  // One question: discard, then read up to a line end or the end of input.
  std::string answer() {
    discard_pending_console_input(input);
    PathBuffer text;
    usable = read_answer(input, text);
    return text;
  }
  bool usable = true;
};

struct Case {
  const char* name;
  ConsoleSource source;
  std::vector<std::string> blocks;
  std::vector<std::string> answers;  // of successive questions; "" once input has ended
};

TEST(ConsoleInput, DeliversAnswersByTheRulesOfEachSource) {
  const auto DISK = ConsoleSource::DISK_FILE;
  const auto PIPE = ConsoleSource::PIPE;
  const auto TERMINAL = ConsoleSource::TERMINAL;
  const Case cases[] = {
      {"disk lines with LF", DISK, {"one\ntwo\nthree\n"}, {"one", "two", "three", ""}},
      {"disk lines with CR LF", DISK, {"one\r\ntwo\r\n"}, {"one", "two", ""}},
      {"CR LF split across blocks", DISK, {"one\r", "\ntwo\n"}, {"one", "two", ""}},
      {"lone CR ends an answer", DISK, {"a\rb\n"}, {"a", "b", ""}},
      {"lone CR at a block end", DISK, {"a\r", "b\n"}, {"a", "b", ""}},
      {"CR then end of input", DISK, {"a\r"}, {"a", ""}},
      {"disk: last-byte Ctrl-Z is the end", DISK, {"a\nb\x1a"}, {"a", "b", ""}},
      {"disk: inner Ctrl-Z is data", DISK, {"a\x1a" "b\nc\n"}, {"a\x1a" "b", "c", ""}},
      {"disk: Ctrl-Z ending a block is data", DISK, {"a\x1a", "b\n"}, {"a\x1a" "b", ""}},
      {"disk: empty line is an empty answer", DISK, {"a\n\nb\n"}, {"a", "", "b"}},
      {"blanks are kept", DISK, {"  x y \t\n"}, {"  x y \t", ""}},
      {"pipe: discard drops the rest of the block", PIPE, {"one\ntwo\n"}, {"one", "", ""}},
      {"pipe: later blocks are read", PIPE, {"one\n", "two\n"}, {"one", "two", ""}},
      {"pipe: Ctrl-Z ends input", PIPE, {"ab\x1a" "cd\n", "more\n"}, {"ab", "", ""}},
      {"pipe: Ctrl-Z first", PIPE, {"\x1a" "x\n"}, {"", ""}},
      {"pipe: held CR before Ctrl-Z", PIPE, {"a\r", "\x1a"}, {"a", ""}},
      {"pipe: a dropped CR takes its LF along", PIPE, {"a\nb\r", "\nc\n"}, {"a", "c", ""}},
      {"pipe: a dropped CR leaves other text", PIPE, {"a\nb\r", "c\n"}, {"a", "c", ""}},
      {"read error ends input", PIPE, {"a", "<error>", "b\n"}, {"a", "", ""}},
      {"terminal: one line per block", TERMINAL, {"in\n", "out\n"}, {"in", "out", ""}},
      {"terminal: partial line then end", TERMINAL, {"in", ""}, {"in", ""}},
      {"terminal: Ctrl-Z ends input", TERMINAL, {"ab\x1a" "cd\n", "more\n"}, {"ab", "", ""}},
      {"terminal: Ctrl-Z first", TERMINAL, {"\x1a\n", "more\n"}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console(c.source);
    console.blocks = c.blocks;
    for (const std::string& expected : c.answers) EXPECT_EQ(console.answer(), expected);
  }
}

TEST(ConsoleInput, EndOfInputIsNeverLifted) {
  ScriptedConsole console(ConsoleSource::PIPE);
  console.blocks = {"x\x1a"};
  EXPECT_EQ(console.answer(), "x");
  console.blocks.push_back("late\n");  // arrives after the end: never read
  EXPECT_EQ(console.answer(), "");
  EXPECT_EQ(console.next, 1u);
}

TEST(ConsoleInput, FullBlocksWithHeldCharacters) {
  // A full block ending in CR, whose LF comes next: nothing overflows.
  // Answers longer than a path are read to their end and refused, keeping
  // their start; the next answer starts after their line end.
  ScriptedConsole console(ConsoleSource::DISK_FILE);
  std::string first(CONSOLE_BLOCK_SIZE - 1, 'a');
  console.blocks = {first + "\r", "\n" + std::string(CONSOLE_BLOCK_SIZE - 2, 'b') + "\x1a",
                    std::string(CONSOLE_BLOCK_SIZE, 'c'), "\nlast\n"};
  EXPECT_EQ(console.answer(), first.substr(0, PATH_MAX_CHARACTERS));
  EXPECT_FALSE(console.usable);
  EXPECT_EQ(console.answer(), std::string(PATH_MAX_CHARACTERS, 'b'));
  EXPECT_FALSE(console.usable);
  EXPECT_EQ(console.answer(), "last");
  EXPECT_TRUE(console.usable);
}

TEST(ConsoleInput, AnswersThatCannotNameAFileAreRefused) {
  struct AnswerCase {
    std::string typed;
    std::string kept;
    bool usable;
  };
  const AnswerCase cases[] = {
      {std::string(PATH_MAX_CHARACTERS, 'x') + "\n", std::string(PATH_MAX_CHARACTERS, 'x'), true},
      {std::string(PATH_MAX_CHARACTERS + 1, 'x') + "\n", std::string(PATH_MAX_CHARACTERS, 'x'), false},
      {std::string("out\0.bak\n", 9), "out", false},
      {std::string("\0\n", 2), "", false},
  };
  for (const AnswerCase& c : cases) {
    ScriptedConsole console(ConsoleSource::DISK_FILE);
    console.blocks = {c.typed + "next\n"};
    EXPECT_EQ(console.answer(), c.kept);
    EXPECT_EQ(console.usable, c.usable);
    EXPECT_EQ(console.answer(), "next");  // the rest of a refused answer is never read as the next
  }
}

}  // namespace
