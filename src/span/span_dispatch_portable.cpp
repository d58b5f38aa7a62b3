// The choice of form where the build holds no vector form: the scalar one.
#include "span_conversion.h"

bool span_form_available(SpanForm form) { return form == SpanForm::SCALAR; }

SpanForm best_span_form() { return SpanForm::SCALAR; }

ConvertedSpan convert_span_with(SpanForm, const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due) {
  return convert_span_scalar(input, size, output, room, cr_due);
}

ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due) {
  return convert_span_scalar(input, size, output, room, cr_due);
}
