#include "command_line.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(SplitArgumentText, FollowsTheQuotingAndBackslashRules) {
  struct Case {
    std::string_view text;
    Arguments arguments;
  };
  const Case cases[] = {
      {"", {}},
      {" \t  \t", {}},
      {"in.txt out.txt", {"in.txt", "out.txt"}},
      {"  in.txt \t\t out.txt  ", {"in.txt", "out.txt"}},
      {"\"my notes.txt\" out", {"my notes.txt", "out"}},
      {"\"\" out", {"", "out"}},
      {"in \"\"", {"in", ""}},
      {"\"\"\"\"", {""}},                     // two pairs: still one empty argument
      {"\"a\"\"b\"", {"ab"}},                 // quotes toggle; no literal quote
      {"a\"b c\"d e", {"ab cd", "e"}},        // a quote mid-word continues it
      {"\"trailing \" x", {"trailing ", "x"}},
      {"\"open quote", {"open quote"}},
      {"C:\\dir\\in.txt", {"C:\\dir\\in.txt"}},  // backslashes are literal
      {"a\\\\b", {"a\\\\b"}},
      {"\\\"", {"\""}},                      // odd run: the quote is text
      {"\\\\\"a b\"", {"\\a b"}},            // even run: half, and the quote toggles
      {"\\\\\\\"x", {"\\\"x"}},              // 3 backslashes then quote
      {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
      {"end\\", {"end\\"}},
      {"x\\\\", {"x\\\\"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_argument_text(c.text), c.arguments) << c.text;
  }
}

TEST(SplitCommandLine, TakesTheProgramNameWhole) {
  EXPECT_EQ(split_command_line("dorvanel.exe a b"), (Arguments{"dorvanel.exe", "a", "b"}));
  EXPECT_EQ(split_command_line("\"C:\\Program Files\\d\\dorvanel.exe\" \"\" x"),
            (Arguments{"C:\\Program Files\\d\\dorvanel.exe", "", "x"}));
  EXPECT_EQ(split_command_line("C:\\tools\\d\\\"x.exe"), (Arguments{"C:\\tools\\d\\\"x.exe"}));
  EXPECT_EQ(split_command_line("dorvanel   "), (Arguments{"dorvanel"}));
  EXPECT_EQ(split_command_line("\"dorvanel\"a"), (Arguments{"dorvanel", "a"}));
}

}  // namespace
