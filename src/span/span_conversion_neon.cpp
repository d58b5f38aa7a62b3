// The NEON form of the conversion (AArch64, where every processor has NEON).
//
// The input goes 64 bytes at a time. Its LFs that begin a run (those whose
// previous byte is not an LF) form a 64-bit mask, and the block takes one
// of three ways by how many there are:
// - none: the block is copied as it is;
// - one or two (text): the block is copied, then at each run start a CR
//   goes in and the rest of the block is copied again one place further;
// - more (dense LFs): each 8-byte half goes through a table that holds,
//   for each of the 256 masks, the byte lookup that spreads the 8 bytes
//   out with a CR in front of each run start; one table lookup (TBL) and
//   one store write the converted half.
// The last bytes of a span go 16 at a time through the table, then one at
// a time in the scalar form.
#include <arm_neon.h>

#include <cstdint>

#include "span_conversion.h"
#include "span_expansions.h"

namespace {

// Writes the 8 bytes `half` with a CR before each byte marked in
// `run_starts`; returns how many bytes that is. Stores 16 bytes.
inline std::size_t expand_half(uint8x8_t half, unsigned run_starts, unsigned char* output) {
  uint8x16_t source = vcombine_u8(half, vdup_n_u8('\r'));
  uint8x16_t lookup = vld1q_u8(EXPANSIONS.shuffle[run_starts]);
  vst1q_u8(output, vqtbl1q_u8(source, lookup));
  return EXPANSIONS.length[run_starts];
}

// Writes the 16 `bytes` with a CR before each one marked in `run_starts`;
// returns how many bytes that is. Stores up to 32 bytes.
inline std::size_t expand_chunk(uint8x16_t bytes, unsigned run_starts, unsigned char* output) {
  std::size_t low = expand_half(vget_low_u8(bytes), run_starts & 0xFF, output);
  return low + expand_half(vget_high_u8(bytes), (run_starts >> 8) & 0xFF, output + low);
}

// NEON has no byte-mask instruction: each LF lane keeps the bit of its
// place within its 8-byte half, and pairwise additions gather the bits.
const uint8x16_t LANE_BITS = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

inline uint8x16_t lf_bits(uint8x16_t bytes) {
  return vandq_u8(vceqq_u8(bytes, vdupq_n_u8('\n')), LANE_BITS);
}

// Bit i set when byte i of the 16 is an LF.
inline unsigned lf_mask(uint8x16_t bytes) {
  uint8x16_t bits = lf_bits(bytes);
  return vaddv_u8(vget_low_u8(bits)) | unsigned{vaddv_u8(vget_high_u8(bits))} << 8;
}

// Bit i set when byte i of the 64 is an LF. Each pairwise addition halves
// the bytes: after three, byte k holds the bits of input bytes 8k to 8k+7,
// in the order of the chunks, so the low 8 bytes are the 64-bit mask.
inline std::uint64_t lf_mask(const uint8x16_t chunks[4]) {
  uint8x16_t first = vpaddq_u8(lf_bits(chunks[0]), lf_bits(chunks[1]));
  uint8x16_t second = vpaddq_u8(lf_bits(chunks[2]), lf_bits(chunks[3]));
  uint8x16_t quarters = vpaddq_u8(first, second);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
}

// Copies 64 bytes.
inline void copy_64(const unsigned char* from, unsigned char* to) {
  for (int i = 0; i < 64; i += 16) vst1q_u8(to + i, vld1q_u8(from + i));
}

}  // namespace

ConvertedSpan convert_span_neon(const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due) {
  constexpr std::size_t CHUNK = 16;
  constexpr std::size_t BLOCK = 4 * CHUNK;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t lf_before = cr_due ? 0 : 1;  // bit 0: the byte before counts as an LF
  // 64 bytes at a time. A block reads up to 128 input bytes and writes up
  // to 130 output bytes, so the loop stops short of both ends.
  while (in + 2 * BLOCK <= size && out + 2 * BLOCK + 2 <= room) {
    const uint8x16_t chunks[4] = {vld1q_u8(input + in), vld1q_u8(input + in + 16),
                                  vld1q_u8(input + in + 32), vld1q_u8(input + in + 48)};
    std::uint64_t lfs = lf_mask(chunks);
    // The LFs that begin a run: those whose previous byte is not an LF.
    // Shifted up by one, the mask marks the bytes that follow an LF; bit 0
    // takes the last byte of the block before from `lf_before`.
    std::uint64_t run_starts = lfs & ~((lfs << 1) | lf_before);
    lf_before = lfs >> 63;
    // Clearing the lowest set bit twice leaves bits only when there are
    // three run starts or more.
    std::uint64_t beyond_two = run_starts & (run_starts - 1);
    beyond_two &= beyond_two - 1;
    if (run_starts == 0) {
      // No CR to insert (most blocks of data with long or no lines).
      for (int i = 0; i < 4; ++i) vst1q_u8(output + out + 16 * i, chunks[i]);
      out += BLOCK;
    } else if (beyond_two == 0) {
      // Text and most other data: at most two run starts. The block is
      // stored, then for each run start a CR goes in and the rest of the
      // block moves one place further. Both steps are always taken: with
      // no run start left, `at` is 64, and the CR and the copy land where
      // the next block goes, which is harmless.
      for (int i = 0; i < 4; ++i) vst1q_u8(output + out + 16 * i, chunks[i]);
      for (int step = 0; step < 2; ++step) {
        std::size_t at =
            run_starts != 0 ? static_cast<std::size_t>(__builtin_ctzll(run_starts)) : BLOCK;
        output[out + at] = '\r';
        out += run_starts != 0;
        copy_64(input + in + at, output + out + at);
        run_starts &= run_starts - 1;  // the next run start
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
    uint8x16_t bytes = vld1q_u8(input + in);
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
