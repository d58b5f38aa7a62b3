// The choice of form on x86-64, made once from what the processor reports.
// Its answers are read here with the few CPUID leaves the forms need (1
// and 7) and XGETBV: the compiler's run-time helper for the same question
// reads a dozen leaves, each of which a virtual machine traps, before
// main of every run.
#include "span_conversion.h"

#include <cpuid.h>

namespace {

struct ProcessorFeatures {
  bool ssse3 = false, popcnt = false, bmi = false, bmi2 = false, avx2 = false;
  bool avx512f = false, avx512bw = false, avx512vbmi2 = false;
};

// The register state the system saves and restores (XCR0): the vector
// registers are usable only where it keeps them across a task switch.
unsigned long long saved_register_state() {
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

constexpr unsigned long long SSE_AND_AVX_STATE = 0x6;     // XMM and the upper halves of YMM
constexpr unsigned long long AVX512_STATE = 0xE6;         // those, the opmasks and ZMM

ProcessorFeatures read_processor_features() {
  ProcessorFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return features;
  unsigned highest_leaf = eax;
  if (highest_leaf < 1) return features;
  __cpuid(1, eax, ebx, ecx, edx);
  features.ssse3 = (ecx & bit_SSSE3) != 0;
  features.popcnt = (ecx & bit_POPCNT) != 0;
  bool avx_state = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                   (saved_register_state() & SSE_AND_AVX_STATE) == SSE_AND_AVX_STATE;
  bool avx512_state = avx_state && (saved_register_state() & AVX512_STATE) == AVX512_STATE;
  if (highest_leaf < 7) return features;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  features.bmi = (ebx & bit_BMI) != 0;
  features.bmi2 = (ebx & bit_BMI2) != 0;
  features.avx2 = avx_state && (ebx & bit_AVX2) != 0;
  features.avx512f = avx512_state && (ebx & bit_AVX512F) != 0;
  features.avx512bw = avx512_state && (ebx & bit_AVX512BW) != 0;
  features.avx512vbmi2 = avx512_state && (ecx & bit_AVX512VBMI2) != 0;
  return features;
}

// Lives for the process: the processor does not change under it.
const ProcessorFeatures& processor_features() {
  static const ProcessorFeatures features = read_processor_features();
  return features;
}

SpanForm choose_best_form() {
  if (span_form_available(SpanForm::AVX512)) return SpanForm::AVX512;
  if (span_form_available(SpanForm::AVX2)) return SpanForm::AVX2;
  if (span_form_available(SpanForm::SSSE3)) return SpanForm::SSSE3;
  return SpanForm::WORD;
}

const SpanForm BEST_FORM = choose_best_form();

}  // namespace

bool span_form_available(SpanForm form) {
  const ProcessorFeatures& has = processor_features();
  switch (form) {
    case SpanForm::SCALAR:
    case SpanForm::WORD: return true;
    case SpanForm::SSSE3: return has.ssse3;
    // The AVX2 form counts bits with BMI1 and POPCNT (every AVX2 processor
    // has them, but each is its own flag) and hands its last bytes to the
    // SSSE3 one.
    case SpanForm::AVX2: return has.avx2 && has.bmi && has.popcnt && has.ssse3;
    // The AVX-512 form compares with BW, spreads bytes out with VBMI2,
    // makes its masks with BMI1, BMI2 and POPCNT (every such processor has
    // them all, but each is its own flag) and hands its last bytes to the
    // SSSE3 one.
    case SpanForm::AVX512:
      return has.avx512f && has.avx512bw && has.avx512vbmi2 && has.bmi && has.bmi2 && has.popcnt &&
             has.ssse3;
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
