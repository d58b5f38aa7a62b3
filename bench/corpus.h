// The three benchmark inputs, made the same way on every machine.
#ifndef DORVANEL_BENCH_CORPUS_H_
#define DORVANEL_BENCH_CORPUS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "text": words in lines of about 45 bytes; "lf-pairs": "a\n" repeated
// (a CR every two bytes, the worst case); "random": uniform random bytes.
inline std::vector<unsigned char> make_corpus(std::string_view kind, std::size_t size) {
  std::vector<unsigned char> data;
  data.reserve(size);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;  // fixed seed: the same bytes everywhere
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  if (kind == "lf-pairs") {
    while (data.size() < size) {
      data.push_back('a');
      data.push_back('\n');
    }
  } else if (kind == "random") {
    while (data.size() < size) data.push_back(static_cast<unsigned char>(next()));
  } else {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "is", "file", "line", "text", "that", "for",
        "with", "as", "on", "by", "this", "be", "are", "from", "or", "conversion",
        "an", "end", "it", "byte", "at", "which", "not", "each", "output", "input"};
    constexpr std::size_t word_count = sizeof words / sizeof words[0];
    std::size_t line_target = 30 + next() % 31;  // 30..60, about 45 on average
    std::size_t line_length = 0;
    while (data.size() < size) {
      std::string_view word = words[next() % word_count];
      if (line_length > 0 && line_length + 1 + word.size() > line_target) {
        data.push_back('\n');
        line_length = 0;
        line_target = 30 + next() % 31;
        continue;
      }
      if (line_length > 0) data.push_back(' ');
      data.insert(data.end(), word.begin(), word.end());
      line_length += word.size() + (line_length > 0);
    }
  }
  data.resize(size);
  return data;
}

#endif  // DORVANEL_BENCH_CORPUS_H_
