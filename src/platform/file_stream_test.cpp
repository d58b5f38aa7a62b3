/*
 * Runs name_to_open over a table of paths and compares each result with the expected name.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>

namespace {

TEST(NameToOpen, DropsTrailingWhiteSpaceAndRefusesNamesNeverOpened) {
  struct Case {
    std::string_view path;
    std::string_view name;
  };
  // An empty name marks a refusal: a leading comma gives one, a trailing comma stays.
  const Case cases[] = {
      {"in.txt", "in.txt"},
      {"in.txt \t\n\v\f\r", "in.txt"},
      {"  lead.txt", "  lead.txt"},
      {"in ner.txt ", "in ner.txt"},
      {"", ""},
      {" \t ", ""},
      {",x", ""},
      {"x,", "x,"},
  };
  for (const Case& c : cases) {
    // The quotes make trailing blanks visible in a failure message.
    EXPECT_EQ(name_to_open(c.path), c.name) << '"' << c.path << '"';
  }
}

}  // namespace
