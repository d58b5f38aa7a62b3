#include "span_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/run_rule_model.h"

// GoogleTest prints a parameter with this: a form by its name, not its bytes.
// It must live beside SpanForm, in the global namespace, for GoogleTest to find it.
static void PrintTo(SpanForm form, std::ostream* os) { *os << span_form_name(form); }

namespace {

using Bytes = std::vector<unsigned char>;

// Converts `input` offered in blocks of the sizes in `splits`, into output
// room offered in pieces of the sizes in `rooms` (both cycled), carrying
// the state. Checks that each call stays inside its room and fills it
// whole whenever input is left over.
Bytes convert_in_pieces(SpanForm form, const Bytes& input,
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
      ConvertedSpan span =
          convert_span_with(form, input.data() + in, block, output.data() + out, room, cr_due);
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

// Every form of the conversion, each checked against the model on any
// processor that runs it; the others are reported as skipped.
class ConvertSpan : public ::testing::TestWithParam<SpanForm> {
 protected:
  void SetUp() override {
    if (!span_form_available(GetParam())) {
      GTEST_SKIP() << span_form_name(GetParam()) << " is not in this build or not on this processor";
    }
  }

  Bytes convert_whole(const Bytes& input) {
    return convert_in_pieces(GetParam(), input, {input.size() + 1}, {2 * input.size() + 1});
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, ConvertSpan,
                         ::testing::Values(SpanForm::SCALAR, SpanForm::WORD, SpanForm::SSSE3, SpanForm::AVX2, SpanForm::AVX512,
                                           SpanForm::NEON),
                         [](const auto& form) { return std::string(span_form_name(form.param)); });

TEST(ConvertSpanChoice, TheChosenFormIsAvailable) {
  EXPECT_TRUE(span_form_available(best_span_form())) << span_form_name(best_span_form());
}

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

TEST_P(ConvertSpan, TellsEveryByteValueBetweenTwoLfsFromAnLf) {
  // Each value between two LFs, at every place of an 8-byte word and of a
  // vector (the pattern is 5 bytes long): a value taken for an LF would
  // join the two LFs into one run and lose the second CR.
  Bytes input;
  for (int value = 0; value < 256; ++value) {
    input.insert(input.end(), {'x', '\n', static_cast<unsigned char>(value), '\n', 'y'});
  }
  EXPECT_EQ(convert_whole(input), convert_by_run_rule(input));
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

TEST_P(ConvertSpan, MatchesTheRuleForLfRunsAtBlockEdges) {
  // Runs of LFs that begin just before, at and just after the edges of the
  // 16-byte chunks, the 64-byte blocks, the 128 bytes a block may read and
  // the tool's 8 KiB buffers; the input is offered whole and in 8 KiB
  // blocks to 8 KiB of room at a time, as the tool offers it.
  for (std::size_t edge : {16, 64, 128, 8192}) {
    for (std::size_t start = edge - 4; start <= edge + 2; ++start) {
      for (std::size_t run : {1, 2, 3, 65}) {
        Bytes input(edge + 300, 'a');
        std::fill_n(input.begin() + start, run, '\n');
        SCOPED_TRACE(testing::Message() << "edge " << edge << ", run of " << run << " at " << start);
        EXPECT_EQ(convert_whole(input), convert_by_run_rule(input));
        EXPECT_EQ(convert_in_pieces(GetParam(), input, {8192}, {8192}), convert_by_run_rule(input));
      }
    }
  }
}

TEST_P(ConvertSpan, FillsEveryRoomWholeWhenItRunsOutMidBlock) {
  // Blocks of every kind: without LFs, with a few run starts, dense.
  Bytes input;
  for (int i = 0; i < 200; ++i) input.push_back(static_cast<unsigned char>('0' + i % 10));
  for (int i = 0; i < 200; ++i) input.push_back(static_cast<unsigned char>(i % 45 == 44 ? '\n' : 'x'));
  for (int i = 0; i < 200; ++i) input.push_back(static_cast<unsigned char>(i % 3 == 0 ? 'y' : '\n'));
  for (std::size_t room = 1; room <= 300; ++room) {
    SCOPED_TRACE(room);
    EXPECT_EQ(convert_in_pieces(GetParam(), input, {input.size()}, {room}), convert_by_run_rule(input));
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
    EXPECT_EQ(convert_in_pieces(GetParam(), input, splits, rooms), convert_by_run_rule(input));
  }
}

}  // namespace
