// The in-memory conversion core, every form this processor runs, beside
// memcpy: on 8 KiB blocks that stay in the cache (as the tool's blocks
// do), on 64 MiB buffers that do not, and on 8 KiB blocks each just read
// from a file, as in a run: there every block comes straight after a
// system call, and only the conversion is timed.
//
// The 8 KiB blocks are 32 different ones in turn, never one block again
// and again: a processor learns the branches of one block by heart and
// then converts it faster than it does any new block in a run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "span/span_conversion.h"

namespace {

constexpr std::size_t LARGE_SIZE = 64 << 20;
constexpr std::size_t BLOCK_SIZE = 8192;
// Where the output goes in its buffer. Output that lies a multiple of
// 4 KiB from its input makes the processor take stores and later loads
// for the same place, which the tool's buffers, drifting apart by every
// CR, only do for moments; 2 KiB apart they never do.
constexpr std::size_t OUTPUT_OFFSET = 2048;
const char* const CORPORA[] = {"text", "lf-pairs", "random"};
// 32 blocks, 256 KiB: they stay in the second-level cache.
constexpr std::size_t BLOCKS_IN_TURN = 32;

// The offset of the input after `offset` for conversions of `size` bytes.
std::size_t next_offset(std::size_t offset, std::size_t size) {
  return size == BLOCK_SIZE ? (offset + BLOCK_SIZE) % (BLOCKS_IN_TURN * BLOCK_SIZE) : 0;
}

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
  std::size_t offset = 0;
  for (auto _ : state) {
    bool cr_due = true;
    benchmark::DoNotOptimize(convert_span_with(form, input.data() + offset, size,
                                               output.data() + OUTPUT_OFFSET, 2 * size, cr_due));
    benchmark::ClobberMemory();
    offset = next_offset(offset, size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void copy_repeatedly(benchmark::State& state, int kind, std::size_t size) {
  const auto& input = corpus(kind);
  auto& output = output_buffer();
  std::size_t offset = 0;
  for (auto _ : state) {
    std::memcpy(output.data(), input.data() + offset, size);
    benchmark::ClobberMemory();
    offset = next_offset(offset, size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The corpus in a temporary file, for the blocks read one by one.
int corpus_file(int kind) {
  static int files[3] = {-1, -1, -1};
  if (files[kind] < 0) {
    std::FILE* file = std::tmpfile();
    const auto& data = corpus(kind);
    if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size() ||
        std::fflush(file) != 0) {
      std::perror("corpus file");
      std::exit(1);
    }
    files[kind] = fileno(file);
  }
  return files[kind];
}

// Reads the corpus block after block into one page-aligned buffer, as the
// tool does, and times the conversion (or copy) of each block only.
void convert_after_read(benchmark::State& state, SpanForm form, bool copy, int kind) {
  const int file = corpus_file(kind);
  alignas(4096) static unsigned char block[BLOCK_SIZE];
  auto& output = output_buffer();
  off_t offset = 0;
  for (auto _ : state) {
    if (pread(file, block, BLOCK_SIZE, offset) != static_cast<ssize_t>(BLOCK_SIZE)) {
      state.SkipWithError("pread failed");
      break;
    }
    offset = (offset + BLOCK_SIZE) % LARGE_SIZE;
    auto start = std::chrono::steady_clock::now();
    if (copy) {
      std::memcpy(output.data() + OUTPUT_OFFSET, block, BLOCK_SIZE);
    } else {
      bool cr_due = true;
      benchmark::DoNotOptimize(
          convert_span_with(form, block, BLOCK_SIZE, output.data() + OUTPUT_OFFSET, 2 * BLOCK_SIZE, cr_due));
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BLOCK_SIZE));
}

}  // namespace

// Names: <form or memcpy>/<corpus>/<8KiB, 64MiB or 8KiB-read>. The tool's own choice
// is printed with the machine's description.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("chosen form", span_form_name(best_span_form()));
  const SpanForm forms[] = {SpanForm::SCALAR, SpanForm::WORD, SpanForm::SSSE3, SpanForm::AVX2, SpanForm::AVX512, SpanForm::NEON};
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
  for (int kind = 0; kind < 3; ++kind) {
    const std::string suffix = std::string("/") + CORPORA[kind] + "/8KiB-read";
    benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), convert_after_read, SpanForm::SCALAR, true, kind)
        ->UseManualTime();
    for (SpanForm form : forms) {
      if (!span_form_available(form)) continue;
      benchmark::RegisterBenchmark((span_form_name(form) + suffix).c_str(), convert_after_read, form, false, kind)
          ->UseManualTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
