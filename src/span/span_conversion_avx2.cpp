// The AVX2 form of the conversion (x86-64 processors from about 2013 on).
//
// The run rule: every byte is copied, and a CR goes in front of each LF
// whose previous byte is not an LF (the first LF of a run).
//
// The input goes 64 bytes at a time, two 32-byte registers. Their LFs form
// a 64-bit mask, one bit per byte; the LFs that begin a run are those whose
// previous bit, or for bit 0 the last byte of the block before, is clear.
// The block takes one of two ways by how many run starts it holds:
// - at most two (text, random data, long lines): the output, 64 bytes
//   and the CRs, is made in two 32-byte windows and a two-byte tail: each
//   place takes its input byte from the same place, one place back or two
//   places back as 0, 1 or 2 CRs lie before it, and the CRs go at their
//   own places. Two 32-byte stores and one two-byte store write the block.
//   None, one or two run starts are told apart by arithmetic, not by a
//   branch: text has about as many blocks with one as with two, random
//   data mostly none but one in five with one, in no order the processor
//   can foresee, and a branch it guesses wrong costs more than the whole
//   window work;
// - more (dense LFs): each 8-byte quarter of a 32-byte register goes
//   through a table that holds, for each of the 256 masks of 8 bytes, the
//   byte shuffle that spreads them out with a CR in front of each run
//   start. Two quarters share one 32-byte shuffle (one in each 16-byte
//   lane), and each lane is stored where its quarter's output begins.
// The last bytes of a span, fewer than a block or too near the end of the
// output, go to the SSSE3 form, which every processor with AVX2 also has.
#include <immintrin.h>

#include <cstdint>

#include "span_block_tail.h"
#include "span_conversion.h"
#include "span_expansions.h"

namespace {

#define WITH_AVX2 __attribute__((target("avx2,bmi,popcnt")))

WITH_AVX2 inline __m256i load_32(const std::uint8_t* input) {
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

// The LFs of `lfs` that begin a run: an LF bit whose lower neighbour is
// clear. `lf_before` stands in as the neighbour of bit 0.
inline std::uint64_t run_starts_of(std::uint64_t lfs, std::uint64_t lf_before) {
  return lfs & ~((lfs << 1) | lf_before);
}

// The places of a block's output, 0 to 63: two windows of 32.
struct Places {
  alignas(32) std::uint8_t place[64];
};

constexpr Places make_places() {
  Places table{};
  for (unsigned i = 0; i < 64; ++i) table.place[i] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr Places PLACE_TABLE = make_places();
const std::uint8_t* const PLACES = PLACE_TABLE.place;

// `bytes` moved `count` places up (byte i to place i + count); zeros come in.
template <int count>
WITH_AVX2 inline __m256i shifted_up(__m256i bytes) {
  __m256i low_lane_up = _mm256_permute2x128_si256(bytes, bytes, 0x08);  // [zeros, low lane]
  return _mm256_alignr_epi8(bytes, low_lane_up, 16 - count);
}

// One 32-byte window of a block's output, for the output places `places`,
// with CRs at the places `first` and `second` (64 or more for none).
// Every other place takes its byte from `none`, `one` or `two` (the input
// at the same place, one place back, two places back) as 0, 1 or 2 CRs lie
// before it.
WITH_AVX2 inline __m256i window_with_crs(__m256i places, __m256i first, __m256i second,
                                         __m256i none, __m256i one, __m256i two) {
  // A place minus a CR place is negative before the CR (the top bit, which
  // is what a blend reads) and zero at it. Places and CR places are below
  // 128, so the byte difference does not wrap.
  __m256i from_first = _mm256_sub_epi8(places, first);
  __m256i from_second = _mm256_sub_epi8(places, second);
  __m256i bytes = _mm256_blendv_epi8(one, none, from_first);
  bytes = _mm256_blendv_epi8(two, bytes, from_second);
  // Either difference is zero where the least of the two, unsigned, is.
  __m256i crs = _mm256_cmpeq_epi8(_mm256_min_epu8(from_first, from_second), _mm256_setzero_si256());
  return _mm256_blendv_epi8(bytes, _mm256_set1_epi8('\r'), crs);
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

}  // namespace

WITH_AVX2 ConvertedSpan convert_span_avx2(const unsigned char* input, std::size_t size,
                                     unsigned char* output, std::size_t room, bool& cr_due) {
  constexpr std::size_t BLOCK = 64;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t lf_before = cr_due ? 0 : 1;  // bit 0: the byte before counts as an LF
  // A block reads up to 66 input bytes (its two-byte tail may read on
  // past it) and stores up to 128 output bytes, so the loop stops short of
  // both ends.
  while (in + BLOCK + 2 <= size && out + 2 * BLOCK <= room) {
    __m256i low = load_32(input + in);
    __m256i high = load_32(input + in + 32);
    std::uint64_t lfs = std::uint64_t{lf_mask_32(low)} | std::uint64_t{lf_mask_32(high)} << 32;
    std::uint64_t run_starts = run_starts_of(lfs, lf_before);
    lf_before = lfs >> 63;
    // Clearing the lowest set bit twice leaves nothing when there are at
    // most two run starts.
    std::uint64_t after_first = run_starts & (run_starts - 1);
    std::uint64_t beyond_two = after_first & (after_first - 1);
    if (beyond_two == 0) {
      // The first CR goes at its LF's place, the second one place after
      // its LF's place, behind the first CR. tzcnt gives 64 where there is
      // no bit, which puts a missing CR beyond both windows (64 or 65).
      int first = static_cast<int>(_tzcnt_u64(run_starts));
      int second = static_cast<int>(_tzcnt_u64(after_first)) + 1;
      __m256i first_cr = _mm256_set1_epi8(static_cast<char>(first));
      __m256i second_cr = _mm256_set1_epi8(static_cast<char>(second));
      // Input one and two places back: for the first window, the block's
      // low half moved up; for the others, loads one and two bytes early.
      store_32(output + out, window_with_crs(load_32(PLACES), first_cr, second_cr, low,
                                             shifted_up<1>(low), shifted_up<2>(low)));
      store_32(output + out + 32, window_with_crs(load_32(PLACES + 32), first_cr, second_cr, high,
                                                  load_32(input + in + 31), load_32(input + in + 30)));
      // Beyond the block's 64 places only its last one or two bytes are
      // left, and at most the second CR (when the second run start is the
      // block's last byte): two places, written by a two-byte store.
      auto crs = static_cast<std::size_t>(_mm_popcnt_u64(run_starts));
      store_block_tail(input + in, crs, second == BLOCK, output + out);
      out += BLOCK + crs;
    } else {
      out += expand_32(low, static_cast<std::uint32_t>(run_starts), output + out);
      out += expand_32(high, static_cast<std::uint32_t>(run_starts >> 32), output + out);
    }
    in += BLOCK;
  }
  cr_due = lf_before == 0;
  ConvertedSpan rest = convert_span_ssse3(input + in, size - in, output + out, room - out, cr_due);
  return {in + rest.consumed, out + rest.written};
}
