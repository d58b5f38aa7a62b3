/*
 * Converts real files through the stream functions and compares each result with
 * convert_by_run_rule's answer for the same bytes. The fixture names a temporary directory, where
 * convert writes the input, opens both streams, runs convert_line_endings, closes them and reads
 * the output file back. The returned counts are checked against the two sizes. Several inputs put
 * their size or a run of LFs at or next to a multiple of 8192 bytes.
 */
#include "line_endings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "file_stream.h"
#include "support/run_rule_model.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the loop over real files, as the tool does.
class ConvertLineEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps runs that share the temporary directory out of each other's files.
    directory_ = (std::filesystem::temp_directory_path() /
                  ("dorvanel-loop-" + std::to_string(std::random_device{}())))
                     .string();
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  ConversionCounts convert(const Bytes& input, Bytes& output) {
    std::string in_path = directory_ + "/in";
    std::string out_path = directory_ + "/out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(in_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<long>(input.size()));
    auto in = std::make_unique<InputStream>();
    auto out = std::make_unique<OutputStream>();
    EXPECT_TRUE(open_input_stream(in_path, *in));
    EXPECT_TRUE(open_output_stream(out_path, *in, *out));
    ConversionCounts counts = convert_line_endings(*in, *out);
    EXPECT_FALSE(in->failed);
    close_input_stream(*in);
    EXPECT_TRUE(close_output_stream(*out));
    std::ifstream result(out_path, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
    return counts;
  }

  std::string directory_;
};

TEST_F(ConvertLineEndings, BlockBoundariesNeverShow) {
  std::vector<Bytes> inputs;
  for (std::size_t size : {8191u, 8192u, 8193u, 16384u, 30000u}) {
    Bytes text(size);
    // Gives single LFs and runs of two: 3 and 4 are neighbours (3 % 7 == 3, 4 % 11 == 4), while 10
    // stands alone.
    for (std::size_t i = 0; i < size; ++i) text[i] = (i % 7 == 3 || i % 11 == 4) ? '\n' : 'a';
    inputs.push_back(text);
  }
  Bytes spanning(16384, 'x');  // a run of LFs across the first read boundary
  for (std::size_t i = 8180; i < 8200; ++i) spanning[i] = '\n';
  inputs.push_back(spanning);
  Bytes all_lf(8193, '\n');
  inputs.push_back(all_lf);
  Bytes ends_on_boundary(8192, 'x');  // the output's first block ends right before the CR
  ends_on_boundary[8191] = '\n';
  inputs.push_back(ends_on_boundary);

  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    Bytes output;
    ConversionCounts counts = convert(input, output);
    Bytes expected = convert_by_run_rule(input);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(counts.bytes_read, input.size());
    EXPECT_EQ(counts.bytes_written, expected.size());
  }
}

TEST_F(ConvertLineEndings, EmptyInputGivesEmptyOutput) {
  // Starts with old bytes, so an empty result shows that convert replaced them.
  Bytes output{'o', 'l', 'd'};
  ConversionCounts counts = convert({}, output);
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(counts.bytes_read, 0u);
  EXPECT_EQ(counts.bytes_written, 0u);
}

}  // namespace
