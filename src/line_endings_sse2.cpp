// convert_block for x86-64, 16 bytes at a time with SSE2 (which every
// x86-64 processor has). A chunk without LF is copied in one store; in
// a chunk with LFs, a CR goes before each LF whose previous byte is not
// an LF, and the rest of the chunk moves one byte further each time.
#include <emmintrin.h>

#include "line_endings.h"

std::size_t convert_block(const unsigned char* input, std::size_t size, unsigned char* output,
                          bool& cr_due) {
  constexpr std::size_t CHUNK = 16;
  const __m128i lf = _mm_set1_epi8('\n');
  unsigned char* out = output;
  unsigned lf_before = cr_due ? 0 : 1;  // bit 0: the byte before the chunk is an LF
  std::size_t i = 0;
  // Each shifted store loads 16 bytes from inside the chunk, so the loop
  // stops a chunk short of the end and the tail goes byte by byte.
  for (; i + 2 * CHUNK <= size; i += CHUNK) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
    unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    // The LFs that begin a run: those whose previous byte is not an LF.
    unsigned run_starts = lfs & ~((lfs << 1) | lf_before);
    lf_before = lfs >> (CHUNK - 1);
    while (run_starts != 0) {
      unsigned at = static_cast<unsigned>(__builtin_ctz(run_starts));
      out[at] = '\r';
      ++out;  // from here on, the chunk's bytes stand one place further
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i + at)));
      run_starts &= run_starts - 1;
    }
    out += CHUNK;
  }
  cr_due = lf_before == 0;
  out += convert_block_scalar(input + i, size - i, out, cr_due);
  return static_cast<std::size_t>(out - output);
}
