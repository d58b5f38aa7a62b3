/*
 * Checks the path rules with tables of literal paths and with lengths on both sides of each limit
 * tested. Split results are also written one after the other and joined, and both must give back
 * the original path. The refusal tests look at the destination as well as the return value,
 * because callers may rely on a failed call leaving it unchanged. Nothing here touches the file
 * system.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One path and the four parts expected from it, in the field order of PathParts; an empty string
// means the part is absent.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* file_name;
  const char* extension;
};

TEST(SplitPath, TakesPathsApartAndJoinsThemBack) {
  const SplitCase cases[] = {
      {"C:\\data\\in.txt", "C:", "\\data\\", "in", ".txt"},
      {"dir/sub\\f.e", "", "dir/sub\\", "f", ".e"},
      {"a.b.c", "", "", "a.b", ".c"},
      {"name.", "", "", "name", "."},
      {".profile", "", "", "", ".profile"},
      {"..", "", "", ".", "."},
      {"\\dir.x\\file", "", "\\dir.x\\", "file", ""},
      {"C:", "C:", "", "", ""},
      {"C:\\", "C:", "\\", "", ""},
      {"1:x", "1:", "", "x", ""},
      {":x", "", "", ":x", ""},
      {"x", "", "", "x", ""},
      {"", "", "", "", ""},
      {"c:/Mixed Case/n a.m e", "c:", "/Mixed Case/", "n a", ".m e"},
      {"\\\\srv\\share\\f", "", "\\\\srv\\share\\", "f", ""},
      // Bytes are bytes: 0x5C as the second byte of a double-byte character still separates.
      {"\x83\x5C" "x.t", "", "\x83\x5C", "x", ".t"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts;
    ASSERT_TRUE(split_path(c.path, parts));
    EXPECT_STREQ(parts.drive, c.drive);
    EXPECT_STREQ(parts.directory, c.directory);
    EXPECT_STREQ(parts.file_name, c.file_name);
    EXPECT_STREQ(parts.extension, c.extension);

    // Holds because splitting drops no character: the separator stays with the directory and the
    // dot with the extension.
    std::string concatenated =
        std::string(parts.drive) + parts.directory + parts.file_name + parts.extension;
    EXPECT_EQ(concatenated, c.path);
    char joined[PATH_BUFFER_SIZE];
    ASSERT_TRUE(join_path(parts, joined, sizeof joined));
    EXPECT_STREQ(joined, c.path);
  }
}

TEST(SplitPath, RefusesAPartLongerThanItsRoom) {
  // The separator counts as part of the directory, so 255 letters are already one character too
  // many.
  std::string directory = std::string(255, 'd') + "/";  // 256 characters
  PathParts parts;
  EXPECT_FALSE(split_path((directory + "f").c_str(), parts));
  EXPECT_STREQ(parts.directory, "");
  // The directory is 254 letters and '/', exactly 255 characters; the drive is held apart and does
  // not count towards it.
  EXPECT_TRUE(split_path(("C:" + std::string(254, 'd') + "/f").c_str(), parts));
  // Without a dot the whole name is the file name, 256 characters. In the next path the leading
  // dot starts the extension, so the dot and 255 letters make 256 there and the file name is
  // empty.
  EXPECT_FALSE(split_path(std::string(256, 'n').c_str(), parts));
  EXPECT_FALSE(split_path(("." + std::string(255, 'e')).c_str(), parts));
}

TEST(JoinPath, AddsMissingMarksAndNeverConvertsSeparators) {
  struct JoinCase {
    PathParts parts;
    const char* joined;
  };
  // Fills the fields directly, because split_path would never give a drive without ':' or an
  // extension without '.', and join_path has to supply those marks.
  auto parts = [](const char* drive, const char* directory, const char* file_name,
                  const char* extension) {
    PathParts p;
    std::snprintf(p.drive, sizeof p.drive, "%s", drive);
    std::snprintf(p.directory, sizeof p.directory, "%s", directory);
    std::snprintf(p.file_name, sizeof p.file_name, "%s", file_name);
    std::snprintf(p.extension, sizeof p.extension, "%s", extension);
    return p;
  };
  // The first case gets ':', '\' and '.' added. The second has them all already, and its '/' is
  // kept as it is.
  const JoinCase cases[] = {
      {parts("D", "dir", "f", "txt"), "D:dir\\f.txt"},
      {parts("D:", "dir/", "f", ".txt"), "D:dir/f.txt"},
      {parts("", "a\\b\\", "", ""), "a\\b\\"},
      {parts("", "", "", ""), ""},
  };
  for (const JoinCase& c : cases) {
    char joined[PATH_BUFFER_SIZE];
    ASSERT_TRUE(join_path(c.parts, joined, sizeof joined));
    EXPECT_STREQ(joined, c.joined);
  }
}

TEST(JoinPath, WritesNothingWhenTheResultDoesNotFit) {
  PathParts parts;
  ASSERT_TRUE(split_path("C:\\data\\in.txt", parts));  // 14 characters
  char joined[16];
  std::memset(joined, 'z', sizeof joined);
  // 14 bytes would hold the characters but not the terminating zero, so the join is refused; 15 is
  // the smallest capacity that works.
  EXPECT_FALSE(join_path(parts, joined, 14));
  EXPECT_EQ(joined[0], 'z');
  EXPECT_TRUE(join_path(parts, joined, 15));
  EXPECT_STREQ(joined, "C:\\data\\in.txt");
  // The text fills places 0 to 13 and the zero goes to 14, so the last byte keeps its 'z'.
  EXPECT_EQ(joined[15], 'z');
}

// An input path, the output path as given, and the output path expected after completion.
struct CompletionCase {
  const char* input;
  const char* output;
  const char* completed;
};

TEST(CompleteOutputPath, FillsMissingDriveAndDirectoryFromTheInput) {
  // Drive and directory are filled independently: "E:out.txt" keeps its drive and takes "\data\"
  // from the input. A directory that is present is never combined with the input's, so
  // "sub\out.txt" gains only the drive and becomes "C:sub\out.txt".
  const CompletionCase cases[] = {
      {"C:\\data\\in.txt", "out.txt", "C:\\data\\out.txt"},
      {"C:\\data\\in.txt", "out", "C:\\data\\out"},
      {"C:\\data\\in.txt", "in.txt", "C:\\data\\in.txt"},
      {"C:\\data\\in.txt", "C:out.txt", "C:\\data\\out.txt"},
      {"C:\\data\\in.txt", "E:out.txt", "E:\\data\\out.txt"},
      {"C:\\data\\in.txt", "E:", "E:\\data\\"},
      {"C:\\data\\in.txt", "\\x\\out.txt", "C:\\x\\out.txt"},
      {"C:\\data\\in.txt", "sub\\out.txt", "C:sub\\out.txt"},
      {"C:\\data\\in.txt", "..\\out.txt", "C:..\\out.txt"},
      {"C:\\data\\in.txt", "/tmp/out.txt", "C:/tmp/out.txt"},
      {"C:\\data\\in.txt", "D:\\x\\", "D:\\x\\"},
      {"C:\\data\\in.txt", ".profile", "C:\\data\\.profile"},
      {"C:\\data\\in.txt", "\\\\srv\\share\\out.txt", "C:\\\\srv\\share\\out.txt"},
      {"C:\\data\\in.txt", "", "C:\\data\\"},
      {"in.txt", "out.txt", "out.txt"},
      {"in.txt", "sub\\out.txt", "sub\\out.txt"},
      {"in.txt", "", ""},
      {"C:in.txt", "out.txt", "C:out.txt"},
      {"C:\\in.txt", "out.txt", "C:\\out.txt"},
      {"\\data\\in.txt", "out.txt", "\\data\\out.txt"},
      {"\\data\\in.txt", "E:out.txt", "E:\\data\\out.txt"},
      {"..\\in.txt", "out.txt", "..\\out.txt"},
      {"C:/data/in.txt", "out.txt", "C:/data/out.txt"},
      {"c:/data/in.txt", "OUT.TXT", "c:/data/OUT.TXT"},
      {"docs/a.txt", "b.txt", "docs/b.txt"},
      {"/home/u/in.txt", "/tmp/out.txt", "/tmp/out.txt"},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " + " + c.output);
    PathBuffer output;
    std::snprintf(output, sizeof output, "%s", c.output);
    ASSERT_TRUE(complete_output_path(c.input, output));
    EXPECT_STREQ(output, c.completed);
    // The second call starts from the completed path. A part that was filled is no longer missing,
    // and one that the input lacks too stays empty, so nothing may change.
    ASSERT_TRUE(complete_output_path(c.input, output));
    EXPECT_STREQ(output, c.completed) << "completing again changed the path";
  }
}

TEST(CompleteOutputPath, RefusesAResultThatDoesNotFitAndKeepsTheBuffer) {
  // The directory is 202 characters and the name 58, each within the limit for a part, so both
  // splits succeed. The joined 260 bytes also fit the buffer; only the character count in
  // path_fits refuses them.
  std::string input = "/" + std::string(200, 'd') + "/in.txt";
  std::string name = std::string(58, 'n');  // 202 + 58 = 260 characters: one too many
  PathBuffer output;
  std::snprintf(output, sizeof output, "%s", name.c_str());
  EXPECT_FALSE(complete_output_path(input.c_str(), output));
  EXPECT_EQ(std::string(output), name);

  name.pop_back();  // 259 characters fit exactly
  std::snprintf(output, sizeof output, "%s", name.c_str());
  ASSERT_TRUE(complete_output_path(input.c_str(), output));
  EXPECT_EQ(std::string(output), "/" + std::string(200, 'd') + "/" + name);
}

TEST(CompleteOutputPath, RefusesAnInputWhosePartsDoNotFit) {
  // The path as a whole is within PATH_MAX_CHARACTERS, but its directory exceeds the 255 allowed
  // for a part, so split_path refuses the input before the output is changed.
  std::string input = std::string(258, 'd') + "/";  // a 259-character directory
  PathBuffer output = "out.txt";
  EXPECT_FALSE(complete_output_path(input.c_str(), output));
  EXPECT_STREQ(output, "out.txt");
}

TEST(NameToOpen, DropsTrailingWhiteSpaceAndRefusesNamesNeverOpened) {
  struct Case {
    std::string_view path;
    std::string_view name;
  };
  // Only white space at the end is dropped, so leading and inner blanks stay, and a comma matters
  // only as the first character.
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
    EXPECT_EQ(name_to_open(c.path), c.name) << '"' << c.path << '"';
  }
}

}  // namespace
