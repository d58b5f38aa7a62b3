/*
 * Pins the exact names made from two fixed sets of noise bytes.
 */
#include "fresh_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FreshName, IsTheToolsOwnNameWithALetterOrDigitForEachByte) {
  const unsigned char zeros[FRESH_NAME_NOISE] = {};
  // Table edges and wrap-around: 61 is the last character, '9'; 62 wraps to 'a'; 255 leaves 7,
  // 'h'.
  const unsigned char high[FRESH_NAME_NOISE] = {61, 62, 255, 26, 52, 1};
  EXPECT_EQ(fresh_name(zeros), ".dorvanel-aaaaaa");
  EXPECT_EQ(fresh_name(high), ".dorvanel-9ahA0b");
}

}  // namespace
