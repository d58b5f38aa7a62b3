// The in-memory conversion core, every form this processor runs, beside
// memcpy: on 8 KiB blocks that stay in the cache (as the tool's blocks
// do) and on 64 MiB buffers that do not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "span_conversion.h"

namespace {

constexpr std::size_t LARGE_SIZE = 64 << 20;
constexpr std::size_t BLOCK_SIZE = 8192;
// Where the output goes in its buffer. Output that lies a multiple of
// 4 KiB from its input makes the processor take stores and later loads
// for the same place, which the tool's buffers, drifting apart by every
// CR, only do for moments; 2 KiB apart they never do.
constexpr std::size_t OUTPUT_OFFSET = 2048;
const char* const CORPORA[] = {"text", "lf-pairs", "random"};

const std::vector<unsigned char>& corpus(int kind) {
  static std::vector<unsigned char> made[3];
  if (made[kind].empty()) made[kind] = make_corpus(CORPORA[kind], LARGE_SIZE);
  return made[kind];
}

// Room enough for any conversion of the input.
std::vector<unsigned char>& output_buffer() {
  static std::vector<unsigned char> output(2 * LARGE_SIZE + OUTPUT_OFFSET, 1);
  return output;
}

void convert_repeatedly(benchmark::State& state, SpanForm form, int kind, std::size_t size) {
  const auto& input = corpus(kind);
  auto& output = output_buffer();
  for (auto _ : state) {
    bool cr_due = true;
    benchmark::DoNotOptimize(
        convert_span_with(form, input.data(), size, output.data() + OUTPUT_OFFSET, 2 * size, cr_due));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void copy_repeatedly(benchmark::State& state, int kind, std::size_t size) {
  const auto& input = corpus(kind);
  auto& output = output_buffer();
  for (auto _ : state) {
    std::memcpy(output.data(), input.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

// Names: <form or memcpy>/<corpus>/<8KiB or 64MiB>. The tool's own choice
// is printed with the machine's description.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("chosen form", span_form_name(best_span_form()));
  const SpanForm forms[] = {SpanForm::SCALAR, SpanForm::SSSE3, SpanForm::AVX2, SpanForm::NEON};
  for (std::size_t size : {BLOCK_SIZE, LARGE_SIZE}) {
    const std::string size_name = size == BLOCK_SIZE ? "8KiB" : "64MiB";
    for (int kind = 0; kind < 3; ++kind) {
      const std::string suffix = std::string("/") + CORPORA[kind] + "/" + size_name;
      auto* copy = benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), copy_repeatedly, kind, size);
      if (size == LARGE_SIZE) copy->Unit(benchmark::kMillisecond);
      for (SpanForm form : forms) {
        if (!span_form_available(form)) continue;
        auto* run = benchmark::RegisterBenchmark((span_form_name(form) + suffix).c_str(),
                                                 convert_repeatedly, form, kind, size);
        if (size == LARGE_SIZE) run->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
