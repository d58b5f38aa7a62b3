// The choice of form where the build holds no vector form: the word form,
// plain C++ that every processor runs.
#include "span_conversion.h"

bool span_form_available(SpanForm form) { return form == SpanForm::SCALAR || form == SpanForm::WORD; }

SpanForm best_span_form() { return SpanForm::WORD; }

ConvertedSpan convert_span_with(SpanForm form, const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due) {
  switch (form) {
    case SpanForm::WORD: return convert_span_word(input, size, output, room, cr_due);
    default: return convert_span_scalar(input, size, output, room, cr_due);
  }
}

ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due) {
  return convert_span_word(input, size, output, room, cr_due);
}
