// Writes a benchmark input: make_corpus KIND SIZE_IN_BYTES PATH
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus text|lf-pairs|random SIZE PATH\n");
    return 2;
  }
  const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
  if (size > SIZE_MAX) {  // a 32-bit build cannot hold it
    std::fprintf(stderr, "make_corpus: %s bytes do not fit in memory\n", argv[2]);
    return 2;
  }
  // Any kind other than lf-pairs and random gives text, since make_corpus does not reject a name.
  auto data = make_corpus(argv[1], static_cast<std::size_t>(size));
  std::FILE* file = std::fopen(argv[3], "wb");
  // Closing is part of the test because buffered bytes may be written only then, so a full disk
  // can show up that late.
  if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
