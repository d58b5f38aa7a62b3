// The conversion core run once over each benchmark input, for targets
// without Google Benchmark: it shows that the chosen form runs on the
// target and agrees with the scalar form, in whole spans and in the tool's
// 8192-byte blocks. Its times are printed but mean little off real
// hardware.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "corpus.h"
#include "span/span_conversion.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Converts `input` in blocks of `block` bytes into one output buffer.
Bytes convert_in_blocks(SpanForm form, const Bytes& input, std::size_t block) {
  Bytes output(2 * input.size());
  bool cr_due = true;
  std::size_t written = 0;
  for (std::size_t in = 0; in < input.size(); in += block) {
    std::size_t size = std::min(block, input.size() - in);
    written += convert_span_with(form, input.data() + in, size, output.data() + written,
                                 output.size() - written, cr_due)
                   .written;
  }
  output.resize(written);
  return output;
}

}  // namespace

int main() {
  constexpr std::size_t INPUT_SIZE = 4 << 20;
  const SpanForm form = best_span_form();
  int failures = 0;
  for (const char* kind : {"text", "lf-pairs", "random"}) {
    const Bytes input = make_corpus(kind, INPUT_SIZE);
    const Bytes expected = convert_in_blocks(SpanForm::SCALAR, input, input.size());
    auto start = std::chrono::steady_clock::now();
    const Bytes whole = convert_in_blocks(form, input, input.size());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool agrees = whole == expected && convert_in_blocks(form, input, 8192) == expected;
    std::printf("%-8s %-6s %zu -> %zu bytes, %.1f ms, %s\n", kind, span_form_name(form),
                input.size(), whole.size(), seconds * 1000,
                agrees ? "same as the scalar form" : "DIFFERS FROM THE SCALAR FORM");
    failures += !agrees;
  }
  return failures == 0 ? 0 : 1;
}
