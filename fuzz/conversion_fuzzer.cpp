// Every form of the conversion against the run rule, on random input
// offered in random blocks to random output room. The first 16 bytes of
// the fuzz input choose the block and room sizes; the rest is converted.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "span/span_conversion.h"
#include "support/run_rule_model.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes convert(SpanForm form, const unsigned char* input, std::size_t size,
              const std::uint8_t* sizes) {
  Bytes output;
  bool cr_due = true;
  std::size_t in = 0, turn = 0;
  while (in < size) {
    // Block sizes up to 1024 bytes, output room up to 2048, never 0.
    std::size_t block = std::min<std::size_t>(1 + sizes[turn % 8] * 4u, size - in);
    std::size_t room = 1 + sizes[8 + turn % 8] * 8u;
    ++turn;
    while (block > 0) {
      std::size_t start = output.size();
      output.resize(start + room);
      ConvertedSpan span =
          convert_span_with(form, input + in, block, output.data() + start, room, cr_due);
      if (span.written > room || span.consumed > block) std::abort();
      if (span.consumed < block && span.written != room) std::abort();  // room left unused
      output.resize(start + span.written);
      in += span.consumed;
      block -= span.consumed;
    }
  }
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  const unsigned char* input = data + 16;
  std::size_t length = size - 16;
  Bytes expected = convert_by_run_rule(Bytes(input, input + length));
  // Every form this processor runs.
  for (SpanForm form : {SpanForm::SCALAR, SpanForm::WORD, SpanForm::SSSE3, SpanForm::AVX2, SpanForm::AVX512, SpanForm::NEON}) {
    if (span_form_available(form) && convert(form, input, length, data) != expected) std::abort();
  }
  return 0;
}
