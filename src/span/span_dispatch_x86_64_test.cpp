// The processor's answers as the dispatch reads them, against the
// compiler's own reading of the same flags (the run-time helper the tool
// itself no longer calls).
#include "span_conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(SpanDispatch, EachFormIsAvailableExactlyWhereTheCompilersHelperSaysItsFlagsAre) {
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("popcnt") && ssse3;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") && ssse3;
  EXPECT_EQ(span_form_available(SpanForm::SSSE3), ssse3);
  EXPECT_EQ(span_form_available(SpanForm::AVX2), avx2);
  EXPECT_EQ(span_form_available(SpanForm::AVX512), avx512);
  EXPECT_TRUE(span_form_available(SpanForm::WORD));
  EXPECT_FALSE(span_form_available(SpanForm::NEON));
}

}  // namespace
