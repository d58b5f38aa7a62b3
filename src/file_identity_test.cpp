/*
 * Holds one input identity against a table of others and checks both the cautious comparison and
 * the exact one.
 */
#include "file_identity.h"

#include <gtest/gtest.h>

namespace {

struct SameFileCase {
  const char* what;
  FileIdentity other;
  // What may_be_same_file has to give, in either order of its arguments.
  bool same;
  bool exactly = false;  // the same by the system's own numbers
};

TEST(MayBeSameFile, TellsOneFileFromAnotherWhateverTheMount) {
  const FileIdentity input = {.device = 64, .inode = 1234};
  // Bit 63 lies in the top 16 bits, which the comparison ignores for a view.
  const std::uint64_t layer_bit = std::uint64_t{1} << 63;
  // For example, 0x8003 shifted by 48 sets bits 48, 49 and 63; masking them off leaves 1234, a
  // match. Bit 40 is below the mask's edge and stays, so that row differs.
  const SameFileCase cases[] = {
      {"itself", input, true, true},
      {"a view of it", {97, 1234, true}, true},
      {"an overlay's view with a layer bit set", {97, layer_bit | 1234, true}, true},
      {"an overlay's view with layer bits set", {97, (std::uint64_t{0x8003} << 48) | 1234, true}, true},
      {"the same number on another ordinary file system", {97, 1234}, false},
      {"a layer bit on no view", {97, layer_bit | 1234}, false},
      {"a view, other low bits", {97, layer_bit | 1235, true}, false},
      {"a view, another inode", {97, 1235, true}, false},
      {"a view, a bit set below the layer bits", {97, (std::uint64_t{1} << 40) | 1234, true}, false},
      {"same device, another inode", {64, 1235}, false},
      {"same device in a view, another inode", {64, 1235, true}, false},
  };
  for (const SameFileCase& c : cases) {
    EXPECT_EQ(may_be_same_file(input, c.other), c.same) << c.what;
    EXPECT_EQ(may_be_same_file(c.other, input), c.same) << c.what << ", the other way round";
    EXPECT_EQ(is_same_file(input, c.other), c.exactly) << c.what << ", exactly";
  }
}

}  // namespace
