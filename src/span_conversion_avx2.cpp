// The AVX2 form of the conversion (x86-64 processors from about 2013 on).
//
// The run rule: every byte is copied, and a CR goes in front of each LF
// whose previous byte is not an LF (the first LF of a run).
//
// The input goes 64 bytes at a time, two 32-byte registers. Their LFs form
// a 64-bit mask, one bit per byte; the LFs that begin a run are those whose
// previous bit, or for bit 0 the last byte of the block before, is clear.
// The block takes one of three ways by how many run starts it holds:
// - none: the block is stored as it is (long lines, binary data);
// - one or two (text): the block is stored, then at each run start a CR
//   goes in and the rest of the block is stored again one place further;
// - more (dense LFs): each 8-byte quarter of a 32-byte register goes
//   through a table that holds, for each of the 256 masks of 8 bytes, the
//   byte shuffle that spreads them out with a CR in front of each run
//   start. Two quarters share one 32-byte shuffle (one in each 16-byte
//   lane), and each lane is stored where its quarter's output begins.
// The last bytes of a span go 16 at a time through the same table, then
// one at a time.
#include <immintrin.h>

#include <cstdint>

#include "span_conversion.h"

namespace {

// The shuffle source of a quarter: its 8 bytes in lanes 0-7, CRs in 8-15.
constexpr std::uint8_t CR_LANE = 8;

struct Expansions {
  alignas(16) std::uint8_t shuffle[256][16];  // source lane for each output byte
  std::uint8_t length[256];                   // 8 bytes plus one CR per run start
};

constexpr Expansions make_expansions() {
  Expansions table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned out = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
      if (mask & (1u << byte)) table.shuffle[mask][out++] = CR_LANE;
      table.shuffle[mask][out++] = static_cast<std::uint8_t>(byte);
    }
    table.length[mask] = static_cast<std::uint8_t>(out);
  }
  return table;
}

constexpr Expansions EXPANSIONS = make_expansions();

#define WITH_AVX2 __attribute__((target("avx2")))

WITH_AVX2 inline __m256i load_32(const unsigned char* input) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input));
}

WITH_AVX2 inline void store_32(unsigned char* output, __m256i bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(output), bytes);
}

// One bit per byte of `bytes`, set where the byte is an LF.
WITH_AVX2 inline std::uint32_t lf_mask_32(__m256i bytes) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))));
}

WITH_AVX2 inline unsigned lf_mask_16(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}

// The LFs of `lfs` that begin a run: an LF bit whose lower neighbour is
// clear. `lf_before` stands in as the neighbour of bit 0.
inline std::uint64_t run_starts_of(std::uint64_t lfs, std::uint64_t lf_before) {
  return lfs & ~((lfs << 1) | lf_before);
}

// Copies 64 bytes.
WITH_AVX2 inline void copy_64(const unsigned char* from, unsigned char* to) {
  store_32(to, load_32(from));
  store_32(to + 32, load_32(from + 32));
}

// The shuffles of two quarters, the first for the low lane, the second
// for the high lane.
WITH_AVX2 inline __m256i shuffle_pair(unsigned low_mask, unsigned high_mask) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(EXPANSIONS.shuffle[high_mask]),
                             reinterpret_cast<const __m128i*>(EXPANSIONS.shuffle[low_mask]));
}

// Writes the 32 `bytes` with a CR before each one marked in `run_starts`;
// returns how many bytes that is. Each quarter's store is 16 bytes, so it
// stores up to 64 bytes however few it writes.
WITH_AVX2 inline std::size_t expand_32(__m256i bytes, std::uint32_t run_starts, unsigned char* output) {
  const __m256i cr = _mm256_set1_epi8('\r');
  // Within each lane, unpacking with CRs puts the lane's low (or high)
  // 8 bytes in lanes 0-7 and CRs in 8-15: quarters 0 and 2 in `even`,
  // 1 and 3 in `odd`.
  unsigned masks[4] = {run_starts & 0xFF, (run_starts >> 8) & 0xFF, (run_starts >> 16) & 0xFF,
                       run_starts >> 24};
  __m256i even = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(bytes, cr), shuffle_pair(masks[0], masks[2]));
  __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(bytes, cr), shuffle_pair(masks[1], masks[3]));
  std::size_t out = 0;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), _mm256_castsi256_si128(even));
  out += EXPANSIONS.length[masks[0]];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out), _mm256_castsi256_si128(odd));
  out += EXPANSIONS.length[masks[1]];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out), _mm256_extracti128_si256(even, 1));
  out += EXPANSIONS.length[masks[2]];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out), _mm256_extracti128_si256(odd, 1));
  return out + EXPANSIONS.length[masks[3]];
}

// Writes the 16 `bytes` with a CR before each one marked in `run_starts`;
// returns how many bytes that is. Stores up to 32 bytes.
WITH_AVX2 inline std::size_t expand_16(__m128i bytes, unsigned run_starts, unsigned char* output) {
  const __m128i cr = _mm_set1_epi8('\r');
  unsigned low = run_starts & 0xFF;
  unsigned high = (run_starts >> 8) & 0xFF;
  __m128i low_shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(EXPANSIONS.shuffle[low]));
  __m128i high_shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(EXPANSIONS.shuffle[high]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output),
                   _mm_shuffle_epi8(_mm_unpacklo_epi64(bytes, cr), low_shuffle));
  std::size_t out = EXPANSIONS.length[low];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output + out),
                   _mm_shuffle_epi8(_mm_unpackhi_epi64(bytes, cr), high_shuffle));
  return out + EXPANSIONS.length[high];
}

}  // namespace

WITH_AVX2 ConvertedSpan convert_span_avx2(const unsigned char* input, std::size_t size,
                                     unsigned char* output, std::size_t room, bool& cr_due) {
  constexpr std::size_t BLOCK = 64;
  constexpr std::size_t CHUNK = 16;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t lf_before = cr_due ? 0 : 1;  // bit 0: the byte before counts as an LF
  // A block reads up to 128 input bytes (the copies after a run start run
  // on past it) and stores up to 130 output bytes, so the loop stops short
  // of both ends.
  while (in + 2 * BLOCK <= size && out + 2 * BLOCK + 2 <= room) {
    __m256i low = load_32(input + in);
    __m256i high = load_32(input + in + 32);
    std::uint64_t lfs = std::uint64_t{lf_mask_32(low)} | std::uint64_t{lf_mask_32(high)} << 32;
    std::uint64_t run_starts = run_starts_of(lfs, lf_before);
    lf_before = lfs >> 63;
    // Clearing the lowest set bit twice leaves nothing when there are at
    // most two run starts.
    std::uint64_t beyond_two = run_starts & (run_starts - 1);
    beyond_two &= beyond_two - 1;
    if (run_starts == 0) {
      store_32(output + out, low);
      store_32(output + out + 32, high);
      out += BLOCK;
    } else if (beyond_two == 0) {
      // Both steps are always taken, so that one or two run starts take
      // the same path. With no run start left, `at` is 64: the CR and the
      // copy land where the next block goes, which is harmless.
      store_32(output + out, low);
      store_32(output + out + 32, high);
      for (int step = 0; step < 2; ++step) {
        std::size_t at = run_starts != 0 ? static_cast<std::size_t>(__builtin_ctzll(run_starts)) : BLOCK;
        output[out + at] = '\r';
        out += run_starts != 0;
        copy_64(input + in + at, output + out + at);
        run_starts &= run_starts - 1;  // the next run start
      }
      out += BLOCK;
    } else {
      out += expand_32(low, static_cast<std::uint32_t>(run_starts), output + out);
      out += expand_32(high, static_cast<std::uint32_t>(run_starts >> 32), output + out);
    }
    in += BLOCK;
  }
  // Then 16 bytes at a time, and the last few bytes one at a time.
  while (in + CHUNK <= size && out + 2 * CHUNK <= room) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + in));
    unsigned lfs = lf_mask_16(bytes);
    unsigned run_starts = static_cast<unsigned>(run_starts_of(lfs, lf_before));
    lf_before = lfs >> (CHUNK - 1);
    out += expand_16(bytes, run_starts, output + out);
    in += CHUNK;
  }
  cr_due = lf_before == 0;
  ConvertedSpan rest = convert_span_scalar(input + in, size - in, output + out, room - out, cr_due);
  return {in + rest.consumed, out + rest.written};
}
