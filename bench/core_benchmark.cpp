// The in-memory conversion core beside memcpy, on the same 64 MiB inputs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "corpus.h"
#include "span_conversion.h"

namespace {

constexpr std::size_t INPUT_SIZE = 64 << 20;

const std::vector<unsigned char>& corpus(int kind) {
  static const char* const names[] = {"text", "lf-pairs", "random"};
  static std::vector<unsigned char> made[3];
  if (made[kind].empty()) made[kind] = make_corpus(names[kind], INPUT_SIZE);
  return made[kind];
}

std::vector<unsigned char>& output_buffer() {
  static std::vector<unsigned char> output(2 * INPUT_SIZE, 1);
  return output;
}

template <ConvertedSpan (*convert)(const unsigned char*, std::size_t, unsigned char*, std::size_t,
                                  bool&)>
void BM_Convert(benchmark::State& state) {
  const auto& input = corpus(static_cast<int>(state.range(0)));
  auto& output = output_buffer();
  for (auto _ : state) {
    bool cr_due = true;
    benchmark::DoNotOptimize(
        convert(input.data(), input.size(), output.data(), output.size(), cr_due));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const auto& input = corpus(static_cast<int>(state.range(0)));
  auto& output = output_buffer();
  for (auto _ : state) {
    std::memcpy(output.data(), input.data(), input.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void corpora(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("corpus")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

}  // namespace

// corpus: 0 = text, 1 = lf-pairs, 2 = random
BENCHMARK(BM_Memcpy)->Apply(corpora);
BENCHMARK(BM_Convert<convert_span>)->Name("BM_ConvertSpan")->Apply(corpora);
BENCHMARK(BM_Convert<convert_span_scalar>)->Name("BM_ConvertSpanScalar")->Apply(corpora);

BENCHMARK_MAIN();
