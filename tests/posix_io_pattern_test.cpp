// The file system sees what a fully buffered 8192-byte stream makes: read
// requests of 8192 bytes until one delivers nothing, writes of 8192 bytes,
// and the rest at the close. Checked with strace on Linux.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

struct Call {
  std::string name;    // read or write
  long requested = 0;  // the size argument
  long result = 0;
};

// The read and write calls strace logged on the file `path` (traced with
// -y), or on every file whose path starts with `path` when `prefix` is set.
std::vector<Call> calls_on(const std::string& log, const std::string& path, bool prefix = false) {
  std::vector<Call> calls;
  // (a file without a name shows as <DIR/#INODE>(deleted))
  const std::regex call(R"(^(?:\d+ +)?(read|write)\((\d+)<([^>]*)>(?:\(deleted\))?, .*, (\d+)\) += (-?\d+))");
  std::istringstream lines(log);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, call) &&
        (prefix ? match[3].str().rfind(path, 0) == 0 : match[3] == path)) {
      calls.push_back({match[1], std::stol(match[4]), std::stol(match[5])});
    }
  }
  return calls;
}

TEST(IoPattern, ReadsAndWritesWholeBlocks) {
  const std::string strace = find_on_path("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed: the I/O pattern is not checked";

  std::string text;
  while (text.size() < 30000) text += "a line of about forty bytes of text....\n";
  text.resize(30000);
  std::string dense;  // half of it LFs that start runs: the output outgrows each block by half
  while (dense.size() < 30000) dense += "a\n";
  const std::vector<std::string> inputs = {
      "", "abcd\n", std::string(8192, 'x'), std::string(8192, 'x') + "\n", text, dense};
  for (std::size_t run = 0; run < inputs.size(); ++run) {
    const std::string& input = inputs[run];
    SCOPED_TRACE(input.size());
    ScratchDirectory dir;
    write_bytes(dir / "in", input);
    if (run % 2 == 1) write_bytes(dir / "out", "an existing output, replaced");
    // LeakSanitizer cannot work under ptrace; sanitized builds run without it here.
    ToolResult result = run_command(
        dir.path(), {strace, "-f", "-y", "-s", "0", "-e", "trace=read,write", "-E",
                     "ASAN_OPTIONS=detect_leaks=0", "-o", dir / "log", tool_path(), dir / "in",
                     dir / "out"});
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string log = read_bytes(dir / "log");
    const long output_size = static_cast<long>(read_bytes(dir / "out").size());

    std::vector<Call> reads = calls_on(log, dir / "in");
    ASSERT_FALSE(reads.empty()) << log;
    long total_read = 0;
    for (const Call& call : reads) {
      EXPECT_EQ(call.name, "read");
      EXPECT_EQ(call.requested, 8192);
      total_read += call.result;
    }
    EXPECT_EQ(reads.back().result, 0) << "reading stops at a request that delivers nothing";
    EXPECT_EQ(total_read, static_cast<long>(input.size()));

    // The conversion is written to the new file that then takes the output's name.
    std::vector<Call> writes = calls_on(log, dir / ".dorvanel-", true);
    // (or a new file without a name, which strace shows as DIR/#INODE)
    if (writes.empty()) writes = calls_on(log, dir / "#", true);
    EXPECT_TRUE(calls_on(log, dir / "out").empty()) << "nothing is written under the output's name";
    EXPECT_EQ(writes.size(), static_cast<std::size_t>((output_size + 8191) / 8192)) << log;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      long expected = i + 1 < writes.size() ? 8192 : output_size - 8192 * static_cast<long>(i);
      EXPECT_EQ(writes[i].name, "write");
      EXPECT_EQ(writes[i].requested, expected);
      EXPECT_EQ(writes[i].result, expected);
    }
  }
}

}  // namespace
