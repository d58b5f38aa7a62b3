/*
 * Exercises the streams on real files in a temporary directory: block sizes on reading, buffering
 * on writing, and the names that must be refused.
 */
#include "file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps runs at the same time out of each other's directory.
    directory_ = std::filesystem::temp_directory_path() /
                 ("dorvanel-stream-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    // The path is still empty if SetUp failed before setting it, and then there is nothing to
    // remove.
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
  std::unique_ptr<InputStream> input_ = std::make_unique<InputStream>();
  std::unique_ptr<OutputStream> output_ = std::make_unique<OutputStream>();
};

TEST_F(FileStream, ReadsWholeBlocksAndWritesWhatWasCommitted) {
  // 16389 bytes: two full blocks of 8192 and a last one of 5.
  const std::string bytes(2 * STREAM_BUFFER_SIZE + 5, 'x');
  std::ofstream(path("in"), std::ios::binary) << bytes;
  ASSERT_TRUE(open_input_stream(path("in") + " \t", *input_));  // opened without its trailing blanks
  for (std::size_t expected : {STREAM_BUFFER_SIZE, STREAM_BUFFER_SIZE, std::size_t{5}}) {
    EXPECT_EQ(take_input_block(*input_).size(), expected);
  }
  // The short block does not mark the end; this fourth call reads nothing and sets at_end.
  EXPECT_TRUE(take_input_block(*input_).empty());
  EXPECT_TRUE(input_->at_end);
  EXPECT_FALSE(input_->failed);

  ASSERT_TRUE(open_output_stream(path("out"), *input_, *output_));
  // 20000 bytes fill the buffer twice, and the remaining 3616 are written by close_output_stream.
  std::size_t left = 20000;
  while (left > 0) {
    std::size_t room = 0;
    unsigned char* space = output_space(*output_, room);
    ASSERT_GT(room, 0u);
    // 777 does not divide 8192: after ten pieces 422 bytes of room are left, so the next piece is
    // cut to fit the buffer's end.
    std::size_t count = std::min<std::size_t>(room, std::min<std::size_t>(left, 777));
    std::fill(space, space + count, 'y');
    commit_output(*output_, count);
    left -= count;
  }
  close_input_stream(*input_);
  ASSERT_TRUE(close_output_stream(*output_));
  std::ifstream written(path("out"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string(20000, 'y'));
}

TEST_F(FileStream, RefusesTheInputAsOutputAndNamesNeverOpened) {
  std::ofstream(path("in"), std::ios::binary) << "data";
  ASSERT_TRUE(open_input_stream(path("in"), *input_));
  EXPECT_FALSE(open_output_stream(path("in"), *input_, *output_));
  // The trailing blank is trimmed before opening, so this is the input's name again.
  EXPECT_FALSE(open_output_stream(path("in") + " ", *input_, *output_));
  EXPECT_FALSE(open_output_stream("", *input_, *output_));
  EXPECT_FALSE(open_output_stream(",out", *input_, *output_));
  close_input_stream(*input_);
  EXPECT_FALSE(open_input_stream(path("missing"), *input_));
  std::ifstream kept(path("in"), std::ios::binary);
  // The refused attempts must not have emptied or changed the input.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "data");
}

}  // namespace
