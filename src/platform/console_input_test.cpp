/*
 * Plays scripted blocks into a ConsoleInput and checks the answers read from it. ScriptedConsole
 * stands in for the operating system: peek hands over the next block whenever one is needed, and
 * answer discards what is pending and then reads up to a line end. The table covers the three
 * sources, and the last two tests cover the lasting end of input and blocks that fill the buffer.
 */
#include "platform/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source that delivers scripted blocks; an entry of "<error>" is a read
// error, and after the script the source has no more data.
struct ScriptedConsole {
  ConsoleInput input;
  std::vector<std::string> blocks;
  std::size_t next = 0;

  int peek() {
    // A loop, because a block may deliver nothing: one holding only CR just sets held_cr. It
    // finishes, since a used-up script reports 0 bytes and that sets ended.
    while (console_needs_block(input)) {
      if (next == blocks.size()) {
        accept_console_block(input, nullptr, 0);
      } else if (blocks[next] == "<error>") {
        ++next;
        accept_console_block(input, nullptr, -1);
      } else {
        // An empty string has size 0, so as a scripted block it also means the end of input.
        const std::string& block = blocks[next++];
        accept_console_block(input, reinterpret_cast<const unsigned char*>(block.data()),
                             static_cast<std::ptrdiff_t>(block.size()));
      }
    }
    return peek_console_char(input);
  }

  // One question: discard, then read up to a line end or the end of input.
  std::string answer() {
    // Must come first: the line end that stopped the previous answer is still pending, and without
    // this a disk file would give empty answers from then on.
    discard_pending_console_input(input);
    std::string text;
    for (int c = peek(); c != CONSOLE_END && c != '\r' && c != '\n'; c = peek()) {
      text += static_cast<char>(c);
      consume_console_char(input);
    }
    return text;
  }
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
  // For the dropped CR, "a\nb\r" leaves "b" pending and the CR held after the first answer. The
  // next discard drops both and sets dropped_cr, so the LF that opens the next block is skipped
  // and the answer is "c".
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    console.input.source = c.source;
    console.blocks = c.blocks;
    // All answers come from one console, so held and dropped characters carry over between
    // questions.
    for (const std::string& expected : c.answers) EXPECT_EQ(console.answer(), expected);
  }
}

TEST(ConsoleInput, EndOfInputIsNeverLifted) {
  ScriptedConsole console;
  console.input.source = ConsoleSource::PIPE;
  console.blocks = {"x\x1a"};
  EXPECT_EQ(console.answer(), "x");
  console.blocks.push_back("late\n");  // arrives after the end: never read
  EXPECT_EQ(console.answer(), "");
  // Only the first block was taken: once ended is set, console_needs_block stays false.
  EXPECT_EQ(console.next, 1u);
}

TEST(ConsoleInput, FullBlocksWithHeldCharacters) {
  // A full block ending in CR, whose LF comes next: nothing overflows.
  ScriptedConsole console;
  console.input.source = ConsoleSource::DISK_FILE;
  std::string first(CONSOLE_BLOCK_SIZE - 1, 'a');
  // The third block is the tightest fit: the held Ctrl-Z turns out to be data and goes in front of
  // 4096 bytes, which fills all 4097 places of pending.
  console.blocks = {first + "\r", "\n" + std::string(CONSOLE_BLOCK_SIZE - 1, 'b') + "\x1a",
                    std::string(CONSOLE_BLOCK_SIZE, 'c')};
  EXPECT_EQ(console.answer(), first);
  EXPECT_EQ(console.answer(), std::string(CONSOLE_BLOCK_SIZE - 1, 'b') + "\x1a" +
                                  std::string(CONSOLE_BLOCK_SIZE, 'c'));
}

}  // namespace
