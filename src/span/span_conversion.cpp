// What every build shares, whatever forms it holds.
#include "span_conversion.h"

const char* span_form_name(SpanForm form) {
  switch (form) {
    case SpanForm::SCALAR: return "scalar";
    case SpanForm::WORD: return "word";
    case SpanForm::SSSE3: return "ssse3";
    case SpanForm::AVX2: return "avx2";
    case SpanForm::AVX512: return "avx512";
    case SpanForm::NEON: return "neon";
  }
  return "unknown";
}
