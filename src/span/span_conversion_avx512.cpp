// The AVX-512 form of the conversion (x86-64 processors with AVX-512 BW
// and VBMI2: Intel from Ice Lake on, AMD from Zen 4 on).
//
// The run rule: every byte is copied, and a CR goes in front of each LF
// whose previous byte is not an LF (the first LF of a run).
//
// The input goes 64 bytes at a time, one register. Its LFs form a 64-bit
// mask, one bit per byte; the LFs that begin a run are those whose
// previous bit, or for bit 0 the last byte of the block before, is clear.
// The block takes one of two ways, each without a branch inside, both
// resting on the byte expand of VBMI2: it puts a register's bytes, in
// order, at the places marked in a mask, and a CR at every other place.
// - at most two run starts (text, random data, long lines): the block's
//   first 64 output places come from one expand whose mask has a clear
//   bit at each CR's place: one 64-byte store, and a 2-byte store for the
//   last one or two places;
// - more (dense LFs): each half of the block, 32 bytes, becomes its output
//   in one expand, its mask (one clear bit in front of each run start)
//   made from the run starts with a bit scatter and a bit gather of BMI2.
//   Each half is one 64-byte store.
// Which way a block takes is a branch, but the processor foresees it:
// text and random data nearly always take the first, dense data the
// second.
// The last bytes of a span, fewer than a block or too near the end of the
// output, go to the SSSE3 form, which every processor with AVX-512 has.
#include <immintrin.h>

#include <cstdint>

#include "span_block_tail.h"
#include "span_conversion.h"

namespace {

#define WITH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")))

// The output places of a half's 32 bytes, given the half's run starts
// (bit i: byte i begins a run): the half's output is 32 bytes and one CR
// per run start, and the mask has a set bit where a byte of the half goes
// and a clear one where a CR goes, just below its run start's byte.
//
// Think of each input byte as two output places, a CR place (bit 2i) and
// the byte's own place (bit 2i + 1). Keeping every byte place and the CR
// places of the run starts (`kept`), and gathering from the pattern
// "CR place clear, byte place set" only the kept places, leaves exactly
// the output: the byte places set, the kept CR places clear, in order.
WITH_AVX512 inline std::uint64_t output_places(std::uint32_t run_starts) {
  constexpr std::uint64_t BYTE_PLACES = 0xAAAAAAAAAAAAAAAAULL;
  constexpr std::uint64_t CR_PLACES = 0x5555555555555555ULL;
  std::uint64_t kept = _pdep_u64(run_starts, CR_PLACES) | BYTE_PLACES;
  return _pext_u64(BYTE_PLACES, kept);
}

// Writes the 32 bytes in the low half of `bytes` with a CR before each one
// marked in `run_starts`; returns how many bytes that is. Stores 64 bytes.
WITH_AVX512 inline std::size_t expand_half(__m512i bytes, std::uint32_t run_starts,
                                           unsigned char* output) {
  __m512i spread = _mm512_mask_expand_epi8(_mm512_set1_epi8('\r'), output_places(run_starts), bytes);
  _mm512_storeu_si512(output, spread);
  return 32 + static_cast<std::size_t>(_mm_popcnt_u32(run_starts));
}

// The first 64 output places of a block with at most two run starts,
// `first` and `second` (the lowest and the next set bit of the run starts,
// or 0). The first CR goes at its LF's place, the second one place after
// its LF's, behind the first CR; the byte expand fills every other place
// with the block's bytes in order. A second CR one place beyond the window
// is dropped by the shift, as it should be: the block's tail writes it.
WITH_AVX512 inline __m512i window_with_crs(__m512i block, std::uint64_t first, std::uint64_t second) {
  std::uint64_t cr_places = first | second << 1;
  return _mm512_mask_expand_epi8(_mm512_set1_epi8('\r'), ~cr_places, block);
}

}  // namespace

WITH_AVX512 ConvertedSpan convert_span_avx512(const unsigned char* input, std::size_t size,
                                              unsigned char* output, std::size_t room, bool& cr_due) {
  constexpr std::size_t BLOCK = 64;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t lf_before = cr_due ? 0 : 1;  // bit 0: the byte before counts as an LF
  // A block reads up to 66 input bytes (its 2-byte tail may read on past
  // it) and writes up to 96 bytes (64 and a CR for every second byte), but
  // a dense block's second 64-byte store may begin 48 bytes in.
  while (in + BLOCK + 2 <= size && out + 2 * BLOCK <= room) {
    __m512i block = _mm512_loadu_si512(input + in);
    std::uint64_t lfs = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('\n'));
    std::uint64_t run_starts = lfs & ~((lfs << 1) | lf_before);
    lf_before = lfs >> 63;
    std::uint64_t after_first = run_starts & (run_starts - 1);
    if ((after_first & (after_first - 1)) == 0) {
      // At most two run starts (text, random data): one window of 64
      // places, then the last one or two bytes (and the second CR, when
      // the second run start is the block's last byte) by a 2-byte store.
      std::uint64_t first = run_starts & ~after_first;
      std::uint64_t second = after_first;
      _mm512_storeu_si512(output + out, window_with_crs(block, first, second));
      auto crs = static_cast<std::size_t>(_mm_popcnt_u64(run_starts));
      store_block_tail(input + in, crs, (second >> 63) != 0, output + out);
      out += BLOCK + crs;
    } else {
      out += expand_half(block, static_cast<std::uint32_t>(run_starts), output + out);
      // The high half moved down (the masked form: GCC 12 warns about the other).
      __m512i high_half = _mm512_maskz_alignr_epi64(0x0F, block, block, 4);
      out += expand_half(high_half, static_cast<std::uint32_t>(run_starts >> 32), output + out);
    }
    in += BLOCK;
  }
  cr_due = lf_before == 0;
  ConvertedSpan rest = convert_span_ssse3(input + in, size - in, output + out, room - out, cr_due);
  return {in + rest.consumed, out + rest.written};
}
