// The SSSE3 form of the conversion (x86-64; nearly every such processor has it).
//
// The input goes 64 bytes at a time. Its LFs that begin a run (those whose
// previous byte is not an LF) form a 64-bit mask, and the block takes one
// of three ways by how many there are:
// - none: the block is copied as it is;
// - one or two (text): the block is copied, then at each run start a CR
//   goes in and the rest of the block is copied again one place further;
// - more (dense LFs): each 8-byte half goes through a table that holds,
//   for each of the 256 masks, the byte shuffle that spreads the 8 bytes
//   out with a CR in front of each run start; one shuffle and one store
//   write the converted half.
// The last bytes of a span go 16 at a time through the table, then one at
// a time.
#include <tmmintrin.h>

#include <cstdint>

#include "span_conversion.h"
#include "span_expansions.h"

namespace {

// Writes the half in lanes 0-7 of `source`, with a CR before each byte
// marked in `run_starts`; returns how many bytes that is. Stores 16 bytes.
__attribute__((target("ssse3"))) inline std::size_t expand_half(__m128i source,
                                                                unsigned run_starts,
                                                                unsigned char* output) {
  __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(EXPANSIONS.shuffle[run_starts]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), _mm_shuffle_epi8(source, shuffle));
  return EXPANSIONS.length[run_starts];
}

// Writes the 16 `bytes` with a CR before each one marked in `run_starts`;
// returns how many bytes that is. Stores up to 32 bytes.
__attribute__((target("ssse3"))) inline std::size_t expand_chunk(__m128i bytes,
                                                                 unsigned run_starts,
                                                                 unsigned char* output) {
  const __m128i cr = _mm_set1_epi8('\r');
  std::size_t low = expand_half(_mm_unpacklo_epi64(bytes, cr), run_starts & 0xFF, output);
  return low + expand_half(_mm_unpackhi_epi64(bytes, cr), (run_starts >> 8) & 0xFF, output + low);
}

__attribute__((target("ssse3"))) inline unsigned lf_mask(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}

__attribute__((target("ssse3"))) inline __m128i load(const unsigned char* input) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(input));
}

// Copies 64 bytes.
__attribute__((target("ssse3"))) inline void copy_64(const unsigned char* from,
                                                     unsigned char* to) {
  for (int i = 0; i < 64; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), load(from + i));
}

}  // namespace

__attribute__((target("ssse3"))) ConvertedSpan convert_span_ssse3(const unsigned char* input,
                                                                  std::size_t size,
                                                                  unsigned char* output,
                                                                  std::size_t room, bool& cr_due) {
  constexpr std::size_t CHUNK = 16;
  constexpr std::size_t BLOCK = 4 * CHUNK;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t lf_before = cr_due ? 0 : 1;  // bit 0: the byte before counts as an LF
  // 64 bytes at a time. A block reads up to 128 input bytes and writes up
  // to 130 output bytes, so the loop stops short of both ends.
  while (in + 2 * BLOCK <= size && out + 2 * BLOCK + 2 <= room) {
    __m128i chunks[4] = {load(input + in), load(input + in + 16), load(input + in + 32),
                         load(input + in + 48)};
    std::uint64_t lfs = std::uint64_t{lf_mask(chunks[0])} | std::uint64_t{lf_mask(chunks[1])} << 16 |
                        std::uint64_t{lf_mask(chunks[2])} << 32 |
                        std::uint64_t{lf_mask(chunks[3])} << 48;
    // The LFs that begin a run: those whose previous byte is not an LF.
    std::uint64_t run_starts = lfs & ~((lfs << 1) | lf_before);
    lf_before = lfs >> 63;
    std::uint64_t beyond_two = run_starts & (run_starts - 1);
    beyond_two &= beyond_two - 1;
    if (run_starts == 0) {
      // No CR to insert (most blocks of data with long or no lines).
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out + 16 * i), chunks[i]);
      }
      out += BLOCK;
    } else if (beyond_two == 0) {
      // Text and most other data: at most two run starts. The block is
      // stored, then for each run start a CR goes in and the rest of the
      // block moves one place further. Both steps are always taken: with
      // no run start left, `at` is 64, and the CR and the copy land where
      // the next block goes, which is harmless.
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out + 16 * i), chunks[i]);
      }
      for (int step = 0; step < 2; ++step) {
        std::size_t at = run_starts != 0 ? static_cast<std::size_t>(__builtin_ctzll(run_starts)) : BLOCK;
        output[out + at] = '\r';
        out += run_starts != 0;
        copy_64(input + in + at, output + out + at);
        run_starts &= run_starts - 1;
      }
      out += BLOCK;
    } else {
      // Dense LFs: each half chunk through its expansion table entry.
      for (int i = 0; i < 4; ++i) {
        out += expand_chunk(chunks[i], static_cast<unsigned>(run_starts >> (16 * i)), output + out);
      }
    }
    in += BLOCK;
  }
  // Then chunk by chunk, and the last few bytes one at a time.
  while (in + CHUNK <= size && out + 2 * CHUNK <= room) {
    __m128i bytes = load(input + in);
    unsigned lfs = lf_mask(bytes);
    unsigned run_starts = lfs & ~((lfs << 1) | static_cast<unsigned>(lf_before));
    lf_before = lfs >> (CHUNK - 1);
    out += expand_chunk(bytes, run_starts, output + out);
    in += CHUNK;
  }
  cr_due = lf_before == 0;
  ConvertedSpan rest = convert_span_scalar(input + in, size - in, output + out, room - out, cr_due);
  return {in + rest.consumed, out + rest.written};
}
