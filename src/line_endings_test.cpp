#include "line_endings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The rule, one byte at a time: a CR before an LF whose previous byte is not an LF.
Bytes reference_conversion(const Bytes& input) {
  Bytes output;
  unsigned char previous = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n' && (i == 0 || previous != '\n')) output.push_back('\r');
    output.push_back(input[i]);
    previous = input[i];
  }
  return output;
}

using ConvertFunction = ConvertedSpan (*)(const unsigned char*, std::size_t, unsigned char*,
                                          std::size_t, bool&);

// Converts `input` offered in blocks of the sizes in `splits`, into output
// room offered in pieces of the sizes in `rooms` (both cycled), carrying
// the state. Checks that each call stays inside its room and fills it
// whole whenever input is left over.
Bytes convert_in_pieces(ConvertFunction convert, const Bytes& input,
                        const std::vector<std::size_t>& splits,
                        const std::vector<std::size_t>& rooms) {
  constexpr std::size_t GUARD = 64;
  constexpr unsigned char GUARD_BYTE = 0xEE;
  Bytes output;
  bool cr_due = true;
  std::size_t in = 0, out = 0, next_split = 0, next_room = 0;
  while (in < input.size()) {
    std::size_t block = std::min(splits[next_split++ % splits.size()], input.size() - in);
    while (block > 0) {
      std::size_t room = rooms[next_room++ % rooms.size()];
      output.resize(out + room);
      output.resize(out + room + GUARD, GUARD_BYTE);
      ConvertedSpan span = convert(input.data() + in, block, output.data() + out, room, cr_due);
      EXPECT_LE(span.written, room);
      EXPECT_LE(span.consumed, block);
      if (span.consumed < block) {
        EXPECT_EQ(span.written, room) << "room left unfilled";
      }
      for (std::size_t i = out + room; i < output.size(); ++i) {
        if (output[i] != GUARD_BYTE) {
          ADD_FAILURE() << "wrote past its room";
          break;
        }
      }
      in += span.consumed;
      block -= span.consumed;
      out += span.written;
      output.resize(out);
    }
  }
  return output;
}

class ConvertSpan : public ::testing::TestWithParam<ConvertFunction> {
 protected:
  Bytes convert_whole(const Bytes& input) {
    return convert_in_pieces(GetParam(), input, {input.size() + 1}, {2 * input.size() + 1});
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, ConvertSpan,
                         ::testing::Values(&convert_span, &convert_span_scalar),
                         [](const auto& param_info) {
                           return std::string(param_info.index == 0 ? "Fastest" : "Scalar");
                         });

TEST_P(ConvertSpan, PutsOneCrBeforeEveryRunOfLfs) {
  struct Case {
    Bytes input;
    Bytes output;
  };
  const Case cases[] = {
      {{}, {}},
      {{0x41, 0x0A, 0x0A, 0x42, 0x0A}, {0x41, 0x0D, 0x0A, 0x0A, 0x42, 0x0D, 0x0A}},
      {{0x0D, 0x0A}, {0x0D, 0x0D, 0x0A}},
      {{0x0A, 0x58}, {0x0D, 0x0A, 0x58}},
      {{0x0A}, {0x0D, 0x0A}},
      {{0x0A, 0x0A, 0x0A}, {0x0D, 0x0A, 0x0A, 0x0A}},
      {{0x0A, 0x0A, 0x78, 0x0A, 0x0A}, {0x0D, 0x0A, 0x0A, 0x78, 0x0D, 0x0A, 0x0A}},
      {{0x78, 0x0D, 0x0D, 0x0A}, {0x78, 0x0D, 0x0D, 0x0D, 0x0A}},
      {{0x61, 0x1A, 0x62, 0x0A}, {0x61, 0x1A, 0x62, 0x0D, 0x0A}},
      {{'l', 'i', 'n', 'e', '1', 0x0A, 'l', 'i', 'n', 'e', '2'},
       {'l', 'i', 'n', 'e', '1', 0x0D, 0x0A, 'l', 'i', 'n', 'e', '2'}},
      {{'n', 'o', ' ', 'l', 'f'}, {'n', 'o', ' ', 'l', 'f'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_whole(c.input), c.output);
  }
}

TEST_P(ConvertSpan, CopiesEveryByteValue) {
  Bytes input;
  for (int value = 0; value < 256; ++value) input.push_back(static_cast<unsigned char>(value));
  Bytes expected(input.begin(), input.begin() + 10);
  expected.push_back(0x0D);
  expected.insert(expected.end(), input.begin() + 10, input.end());
  EXPECT_EQ(convert_whole(input), expected);
}

TEST_P(ConvertSpan, CarriesTheRunAcrossBlocksAndFullOutputs) {
  const Bytes input = {'x', '\n', '\n', 'y', '\n'};
  for (std::size_t first = 1; first <= input.size(); ++first) {
    for (std::size_t room = 1; room <= 8; ++room) {
      EXPECT_EQ(convert_in_pieces(GetParam(), input, {first, input.size()}, {room}),
                (Bytes{'x', '\r', '\n', '\n', 'y', '\r', '\n'}));
    }
  }
}

TEST_P(ConvertSpan, MatchesTheByteRuleOnRandomInputInRandomPieces) {
  std::mt19937 random(12345);
  // Dense LFs, so that runs of every length meet chunk edges; sparse LFs,
  // as in text; and uniform random bytes.
  const unsigned char dense[] = {'\n', '\n', '\n', '\r', 'a', 0x1A, 0x00, 0xFF};
  for (int round = 0; round < 300; ++round) {
    Bytes input(random() % 3000);
    for (auto& byte : input) {
      switch (round % 3) {
        case 0: byte = dense[random() % 8]; break;
        case 1: byte = static_cast<unsigned char>(random() % 30 == 0 ? '\n' : 'a' + random() % 26); break;
        default: byte = static_cast<unsigned char>(random());
      }
    }
    // Pieces small and large, so that every loop of the vector code and
    // its byte-by-byte tail meet both ends of input and output.
    std::vector<std::size_t> splits, rooms;
    for (int i = 0; i < 7; ++i) {
      splits.push_back(1 + random() % (random() % 2 ? 40 : 900));
      rooms.push_back(1 + random() % (random() % 2 ? 70 : 2000));
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(convert_in_pieces(GetParam(), input, splits, rooms), reference_conversion(input));
  }
}

// Runs the loop over real files, as the tool does.
class ConvertLineEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = (std::filesystem::temp_directory_path() /
                  ("dorvanel-loop-" + std::to_string(std::random_device{}())))
                     .string();
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  ConversionCounts convert(const Bytes& input, Bytes& output) {
    std::string in_path = directory_ + "/in";
    std::string out_path = directory_ + "/out";
    std::ofstream(in_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<long>(input.size()));
    static InputStream in;
    static OutputStream out;
    in = InputStream{};
    out = OutputStream{};
    EXPECT_TRUE(open_input_stream(in_path, in));
    EXPECT_TRUE(open_output_stream(out_path, in, out));
    ConversionCounts counts = convert_line_endings(in, out);
    EXPECT_FALSE(in.failed);
    close_input_stream(in);
    EXPECT_TRUE(close_output_stream(out));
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
    Bytes expected = reference_conversion(input);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(counts.bytes_read, input.size());
    EXPECT_EQ(counts.bytes_written, expected.size());
  }
}

TEST_F(ConvertLineEndings, EmptyInputGivesEmptyOutput) {
  Bytes output{'o', 'l', 'd'};
  ConversionCounts counts = convert({}, output);
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(counts.bytes_read, 0u);
  EXPECT_EQ(counts.bytes_written, 0u);
}

}  // namespace
