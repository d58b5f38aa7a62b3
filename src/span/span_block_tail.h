// The end of a 64-byte block with at most two run starts, as the x86-64
// vector forms write it after the block's first 64 output places: one
// rule, written once. Little-endian, as those processors are.
#ifndef DORVANEL_SPAN_BLOCK_TAIL_H_
#define DORVANEL_SPAN_BLOCK_TAIL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes output places 64 and 65 of the block at `block`, whose output
// (at `output`) holds `crs` CRs (0 to 2): its last `crs` bytes, which the
// CRs pushed past place 63, and, when `second_cr_last` (the second run
// start is the block's last byte), that byte's CR at place 64 in front of
// it. Reads the two bytes at block + 64 - crs (up to 2 bytes past the
// block); what lands beyond the block's output is written over later.
inline void store_block_tail(const unsigned char* block, std::size_t crs, bool second_cr_last,
                             unsigned char* output) {
  std::uint16_t last_two;
  std::memcpy(&last_two, block + 64 - crs, 2);
  auto with_cr = static_cast<std::uint16_t>((last_two & 0xFF00) | '\r');
  last_two = second_cr_last ? with_cr : last_two;
  std::memcpy(output + 64, &last_two, 2);
}

#endif  // DORVANEL_SPAN_BLOCK_TAIL_H_
