// The Windows tool on a real console: Wine's console host attached to a
// pseudo-terminal that this test owns, so the tool reads and writes the
// console itself while the test types keys and reads the screen.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/directory_names.h"
#include "terminal_session.h"
#include "tool_runner.h"

namespace {

// Wine's console start-up takes seconds, more on a busy machine.
constexpr std::chrono::seconds PATIENCE(90);

const std::string BANNER = "\nUnix-to-OS/2 File Conversion\n";
// The screen shows no trailing blanks: the one after each prompt's colon
// is there, but only as the place where typing starts.
const std::string INPUT_PROMPT = "\nEnter path/name of input file:";
const std::string OUTPUT_PROMPT = "\nEnter path/name of output file:";

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_on_path("wine").empty()) GTEST_SKIP() << "Wine is not installed";
    if (!pseudo_terminals_available()) GTEST_SKIP() << "no pseudo-terminal can be opened";
    write_bytes(dir / "naïve.txt", "a\nb\n");
  }

  // Starts the tool without arguments on a new console in the scratch directory.
  TerminalSession& start_tool() {
    // Wine's console host reads and writes the terminal in the Unix locale's
    // encoding: UTF-8, whatever the test itself was started with.
    session_.emplace(dir.path(), std::vector<std::string>{DORVANEL_WINE_RUN, DORVANEL_BINARY},
                     std::vector<std::string>{"LC_ALL=C.UTF-8"});
    return *session_;
  }

  // Starts the tool and waits for its first question. Wine's console host
  // takes the terminal key by key only once the tool first reads it: keys
  // typed before that would meet the terminal's own line editing.
  TerminalSession& start_tool_at_first_question() {
    TerminalSession& console = start_tool();
    EXPECT_TRUE(console.wait_for_screen_ending(BANNER + INPUT_PROMPT + "\n", PATIENCE))
        << console.screen();
    EXPECT_TRUE(console.wait_for_key_by_key_input(PATIENCE)) << console.screen();
    return console;
  }

  std::set<std::string> files() const {
    const std::vector<std::string> names = names_in(dir.path());
    return {names.begin(), names.end()};
  }

  ScratchDirectory dir;
  std::optional<TerminalSession> session_;
};

TEST_F(WindowsConsole, DialogueWithNamesOutsideAscii) {
  TerminalSession& console = start_tool_at_first_question();
  console.type("über.txt\r");
  ASSERT_TRUE(console.wait_for_screen_ending("Please try again." + INPUT_PROMPT + "\n", PATIENCE))
      << console.screen();
  console.type("naïve.txt\r");
  ASSERT_TRUE(console.wait_for_screen_ending(OUTPUT_PROMPT + "\n", PATIENCE)) << console.screen();
  console.type("grüße.txt\r");
  EXPECT_EQ(console.wait_for_exit(PATIENCE), 0);
  EXPECT_EQ(console.screen(),
            "\n"
            "Unix-to-OS/2 File Conversion\n"
            "\n"
            "Enter path/name of input file: über.txt\n"
            "Unable to open file über.txt. Please try again.\n"
            "Enter path/name of input file: naïve.txt\n"
            "\n"
            "Enter path/name of output file: grüße.txt\n"
            "\n"
            "No. of bytes read from naïve.txt was: 4\n"
            "No. of bytes written to grüße.txt was: 6\n");
  EXPECT_EQ(files(), (std::set<std::string>{"naïve.txt", "grüße.txt"}));
  EXPECT_EQ(read_bytes(dir / "grüße.txt"), "a\r\nb\r\n");
  EXPECT_EQ(read_bytes(dir / "naïve.txt"), "a\nb\n");
}

TEST_F(WindowsConsole, LinesTypedAheadAnswerLaterQuestions) {
  struct Case {
    std::string typed;   // all at once, at the first question
    std::string screen;  // after the banner
  };
  const Case cases[] = {
      {"naïve.txt\rout1.txt\r",
       "Enter path/name of input file: naïve.txt\n"
       "\n"
       "Enter path/name of output file: out1.txt\n"},
      {"über.txt\rnaïve.txt\rout1.txt\r",
       "Enter path/name of input file: über.txt\n"
       "Unable to open file über.txt. Please try again.\n"
       "Enter path/name of input file: naïve.txt\n"
       "\n"
       "Enter path/name of output file: out1.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(dir / "out1.txt");
    TerminalSession& console = start_tool_at_first_question();
    console.type(c.typed);
    EXPECT_EQ(console.wait_for_exit(PATIENCE), 0);
    EXPECT_EQ(console.screen(), BANNER + "\n" + c.screen +
                                    "\n"
                                    "No. of bytes read from naïve.txt was: 4\n"
                                    "No. of bytes written to out1.txt was: 6\n");
    EXPECT_EQ(read_bytes(dir / "out1.txt"), "a\r\nb\r\n");
  }
}

TEST_F(WindowsConsole, CtrlZThenEnterEndsTheRun) {
  TerminalSession& console = start_tool_at_first_question();
  // Wine's console host drops a Ctrl-Z that comes from a terminal (and what
  // came before it in the same read), so under Wine the tool sees the Enter
  // alone: an empty answer, with the same end.
  console.type("\x1a");
  console.type("\r");
  EXPECT_EQ(console.wait_for_exit(PATIENCE), 8);
  const std::string screen = console.screen();
  const std::string asked = BANNER + INPUT_PROMPT;
  // A Windows console echoes the key as ^Z.
  EXPECT_TRUE(screen == asked + "\n" || screen == asked + " ^Z\n") << screen;
  EXPECT_EQ(files(), std::set<std::string>{"naïve.txt"});
  EXPECT_EQ(read_bytes(dir / "naïve.txt"), "a\nb\n");
}

}  // namespace

TEST_F(WindowsConsole, CtrlCPartWayLeavesTheOldOutputWhole) {
  // An input large enough to take seconds, sparse so that it costs no disk.
  {
    std::ofstream big(dir / "big.txt", std::ios::binary);
    big.seekp((std::streamoff{1} << 31) - 1);
    big.put('\n');
  }
  write_bytes(dir / "out.txt", "the old output\n");
  TerminalSession& console = start_tool_at_first_question();
  console.type("big.txt\r");
  ASSERT_TRUE(console.wait_for_screen_ending(OUTPUT_PROMPT + "\n", PATIENCE)) << console.screen();
  console.type("out.txt\r");
  // Once the conversion is under way, in a new file beside the output:
  bool under_way = false;
  for (int tries = 0; tries < 9000 && !under_way; ++tries) {
    for (const std::string& name : files()) {
      if (name.rfind(".dorvanel-", 0) == 0 && std::filesystem::file_size(dir / name) > 0) under_way = true;
    }
    if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(under_way) << console.screen();
  console.type("\x03");
  const int status = console.wait_for_exit(PATIENCE);
  // Ended as Windows ends a program on Ctrl-C (STATUS_CONTROL_C_EXIT,
  // 0xC000013A), of which Wine hands the low byte to its Unix parent.
  EXPECT_EQ(status, 0x3A) << console.screen();
  EXPECT_EQ(files(), (std::set<std::string>{"naïve.txt", "big.txt", "out.txt"})) << "status " << status;
  EXPECT_EQ(read_bytes(dir / "out.txt"), "the old output\n");
}

TEST_F(WindowsConsole, CtrlCAtTheFirstQuestionEndsTheRunAsInterrupted) {
  TerminalSession& console = start_tool_at_first_question();
  console.type("\x03");
  EXPECT_EQ(console.wait_for_exit(PATIENCE), 0x3A) << console.screen();
  EXPECT_EQ(files(), (std::set<std::string>{"naïve.txt"}));
}

TEST_F(WindowsConsole, CtrlCPartWayLeavesAnOutputWrittenInPlaceWhole) {
  {
    std::ofstream big(dir / "big.txt", std::ios::binary);
    big.seekp((std::streamoff{1} << 31) - 1);
    big.put('\n');
  }
  write_bytes(dir / "out.txt", "the old output\n");
  ASSERT_EQ(link((dir / "out.txt").c_str(), (dir / "other.txt").c_str()), 0);  // so written in place
  TerminalSession& console = start_tool_at_first_question();
  console.type("big.txt\r");
  ASSERT_TRUE(console.wait_for_screen_ending(OUTPUT_PROMPT + "\n", PATIENCE)) << console.screen();
  console.type("out.txt\r");
  // Once the conversion is under way, in the temporary file beside the output:
  bool under_way = false;
  for (int tries = 0; tries < 9000 && !under_way; ++tries) {
    for (const std::string& name : files()) {
      if (name.rfind(".dorvanel-", 0) == 0 && std::filesystem::file_size(dir / name) > 0) under_way = true;
    }
    if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(under_way) << console.screen();
  console.type("\x03");
  const int status = console.wait_for_exit(PATIENCE);
  EXPECT_EQ(status, 0x3A) << console.screen();
  EXPECT_EQ(files(), (std::set<std::string>{"naïve.txt", "big.txt", "other.txt", "out.txt"})) << "status " << status;
  EXPECT_EQ(read_bytes(dir / "out.txt"), "the old output\n");
}

// True once some process reads `file`: an open file of it whose offset has
// moved (Wine's programs read through Unix descriptors).
bool being_read(const std::string& file) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      std::error_code unread;
      if (std::filesystem::read_symlink(fd.path(), unread) != file) continue;
      std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
      std::string key;
      long long position = 0;
      if (info >> key >> position && key == "pos:" && position > 0) return true;
    }
  }
  return false;
}

TEST_F(WindowsConsole, CtrlCPartWayIntoNulEndsTheRunAsInterrupted) {
  {  // 8 GiB, sparse: seconds of reading whatever the load, no disk
    std::ofstream big(dir / "big.txt", std::ios::binary);
    big.seekp((std::streamoff{1} << 33) - 1);
    big.put('\n');
  }
  TerminalSession& console = start_tool_at_first_question();
  console.type("big.txt\r");
  ASSERT_TRUE(console.wait_for_screen_ending(OUTPUT_PROMPT + "\n", PATIENCE)) << console.screen();
  console.type("NUL\r");
  bool under_way = false;
  for (int tries = 0; tries < 9000 && !under_way; ++tries) {
    under_way = being_read(dir / "big.txt");
    if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(under_way) << console.screen();
  console.type("\x03");
  EXPECT_EQ(console.wait_for_exit(PATIENCE), 0x3A) << console.screen();
  EXPECT_EQ(files(), (std::set<std::string>{"naïve.txt", "big.txt"}));
}
