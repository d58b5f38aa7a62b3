#include "file_identity.h"

#include <gtest/gtest.h>

namespace {

struct SameFileCase {
  const char* what;
  FileIdentity other;
  bool same;
};

TEST(MayBeSameFile, TellsOneFileFromAnotherWhateverTheMount) {
  const FileIdentity input = {.device = 64, .inode = 1234, .size = 4096,
                              .modified_seconds = 1766000000, .modified_nanoseconds = 123456789};
  const std::uint64_t layer_bits = std::uint64_t{1} << 63;
  const SameFileCase cases[] = {
      {"itself", input, true},
      {"same device and inode, changed since", {64, 1234, 10, 5, 6}, true},
      {"a view of it", {97, 1234, 4096, 1766000000, 123456789, true}, true},
      {"an overlay's view with layer bits", {97, layer_bits | 1234, 4096, 1766000000, 123456789, true}, true},
      {"layer bits on no view", {97, layer_bits | 1234, 4096, 1766000000, 123456789}, false},
      {"layer bits over other low bits", {97, layer_bits | 1235, 4096, 1766000000, 123456789, true}, false},
      {"another ordinary file system that agrees", {97, 1234, 4096, 1766000000, 123456789}, false},
      {"a view, other size", {97, 1234, 4095, 1766000000, 123456789, true}, false},
      {"a view, other second", {97, 1234, 4096, 1766000001, 123456789, true}, false},
      {"a view, other nanosecond", {97, 1234, 4096, 1766000000, 123456788, true}, false},
      {"same device, other inode", {64, 1235, 4096, 1766000000, 123456789}, false},
      {"a view, other inode", {97, 1235, 4096, 1766000000, 123456789, true}, false},
  };
  for (const SameFileCase& c : cases) {
    EXPECT_EQ(may_be_same_file(input, c.other), c.same) << c.what;
    EXPECT_EQ(may_be_same_file(c.other, input), c.same) << c.what << ", the other way round";
  }
}

}  // namespace
