// The choice of form on x86-64, made once from what the processor reports.
#include "span_conversion.h"

namespace {

SpanForm choose_best_form() {
  if (span_form_available(SpanForm::AVX512)) return SpanForm::AVX512;
  if (span_form_available(SpanForm::AVX2)) return SpanForm::AVX2;
  if (span_form_available(SpanForm::SSSE3)) return SpanForm::SSSE3;
  return SpanForm::WORD;
}

// Lives for the process: the processor does not change under it.
const SpanForm BEST_FORM = choose_best_form();

}  // namespace

bool span_form_available(SpanForm form) {
  __builtin_cpu_init();  // this may run before main, before the processor's answers are read
  switch (form) {
    case SpanForm::SCALAR:
    case SpanForm::WORD: return true;
    case SpanForm::SSSE3: return __builtin_cpu_supports("ssse3");
    // The AVX2 form counts bits with BMI1 and POPCNT (every AVX2 processor
    // has them, but each is its own flag) and hands its last bytes to the
    // SSSE3 one.
    case SpanForm::AVX2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("ssse3");
    // The AVX-512 form compares with BW, spreads bytes out with VBMI2,
    // makes its masks with BMI1, BMI2 and POPCNT (every such processor has
    // them all, but each is its own flag) and hands its last bytes to the
    // SSSE3 one.
    case SpanForm::AVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("ssse3");
    case SpanForm::NEON: return false;
  }
  return false;
}

SpanForm best_span_form() { return BEST_FORM; }

ConvertedSpan convert_span_with(SpanForm form, const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due) {
  switch (form) {
    case SpanForm::SSSE3: return convert_span_ssse3(input, size, output, room, cr_due);
    case SpanForm::AVX2: return convert_span_avx2(input, size, output, room, cr_due);
    case SpanForm::AVX512: return convert_span_avx512(input, size, output, room, cr_due);
    case SpanForm::WORD: return convert_span_word(input, size, output, room, cr_due);
    default: return convert_span_scalar(input, size, output, room, cr_due);
  }
}

ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due) {
  return convert_span_with(BEST_FORM, input, size, output, room, cr_due);
}
