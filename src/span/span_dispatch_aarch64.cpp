// The choice of form on AArch64: NEON is part of the architecture, so
// there is nothing to ask the processor.
#include "span_conversion.h"

bool span_form_available(SpanForm form) {
  return form == SpanForm::SCALAR || form == SpanForm::WORD || form == SpanForm::NEON;
}

SpanForm best_span_form() { return SpanForm::NEON; }

ConvertedSpan convert_span_with(SpanForm form, const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due) {
  switch (form) {
    case SpanForm::NEON: return convert_span_neon(input, size, output, room, cr_due);
    case SpanForm::WORD: return convert_span_word(input, size, output, room, cr_due);
    default: return convert_span_scalar(input, size, output, room, cr_due);
  }
}

ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due) {
  return convert_span_neon(input, size, output, room, cr_due);
}
