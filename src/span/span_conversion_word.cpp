// The conversion eight bytes at a time in plain C++: the fast form of
// every processor without a vector form, and the fallback of those with
// one when the processor lacks it.
//
// The run rule: every byte is copied, and a CR goes in front of each LF
// whose previous byte is not an LF (the first LF of a run).
//
// Input goes 16 bytes at a time, two 8-byte words. Two words without an
// LF (most of random data, many of text) are copied with one test and one
// copy. Otherwise each word is read as a number whose lowest byte is the
// first byte in memory, whatever the processor's byte order, so "the byte
// before" is always the byte one place lower in the number; its LFs are
// found with the zero-byte trick on the word XOR LFs. The word is copied
// segment by segment, each segment (up to a run start, and from the last
// one to the word's end) by an 8-byte store that may reach past the
// segment's end: the next store, one CR further on, writes over what it
// left. The last bytes of a span, fewer than three words or too near the
// end of the output, go byte by byte.
#include <bit>
#include <cstdint>
#include <cstring>

#include "span_conversion.h"

namespace {

constexpr std::uint64_t EVERY_BYTE_LF = 0x0A0A0A0A0A0A0A0AULL;
constexpr std::uint64_t EVERY_BYTE_7F = 0x7F7F7F7F7F7F7F7FULL;

// The 8 bytes at `bytes` as a number, the first one lowest: one load, and
// on big-endian processors a byte swap (compilers make the three steps
// one instruction where there is one).
inline std::uint64_t first_byte_lowest(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) {
    word = (word & 0x00FF00FF00FF00FFULL) << 8 | (word >> 8 & 0x00FF00FF00FF00FFULL);
    word = (word & 0x0000FFFF0000FFFFULL) << 16 | (word >> 16 & 0x0000FFFF0000FFFFULL);
    word = word << 32 | word >> 32;
  }
  return word;
}

// The top bit of each byte of `word` that is an LF, every other bit clear.
// XOR makes the LFs zero bytes. Adding 0x7F to a byte's low seven bits sets
// its top bit unless they are all zero, and never carries into the next
// byte; OR with the byte itself then leaves the top bit clear only for a
// zero byte. Exact for every byte, unlike the shorter form of the trick,
// which may mark a 0x01 byte above a zero one.
inline std::uint64_t lf_bits(std::uint64_t word) {
  std::uint64_t zeros_where_lf = word ^ EVERY_BYTE_LF;
  return ~(((zeros_where_lf & EVERY_BYTE_7F) + EVERY_BYTE_7F) | zeros_where_lf | EVERY_BYTE_7F);
}

// Whether `word` may hold an LF: false only when it holds none. The short
// form of the zero-byte trick, exact about whether there is an LF at all.
inline bool may_hold_lf(std::uint64_t word) {
  std::uint64_t zeros_where_lf = word ^ EVERY_BYTE_LF;
  return ((zeros_where_lf - 0x0101010101010101ULL) & ~zeros_where_lf & 0x8080808080808080ULL) != 0;
}

inline void copy_8(unsigned char* output, const unsigned char* input) { std::memcpy(output, input, 8); }

// Converts the 8 bytes at `input`, the byte before them an LF when
// `lf_before` is 0x80, into `output`; returns how many bytes it wrote and
// leaves `lf_before` as the next word needs it. Reads up to 15 bytes and
// writes up to 19 (the last segment store, at its 7th byte behind 4 CRs,
// reaches 11 + 8).
inline std::size_t convert_word(const unsigned char* input, unsigned char* output,
                                std::uint64_t& lf_before) {
  std::uint64_t lfs = lf_bits(first_byte_lowest(input));
  // Run starts: LF marks whose lower neighbour (the byte before) has none.
  std::uint64_t run_starts = lfs & ~(lfs << 8 | lf_before);
  lf_before = lfs >> 56;
  std::size_t in = 0;
  std::size_t out = 0;
  while (run_starts != 0) {
    // The run start's byte: its mark is the top bit of that byte.
    auto start = static_cast<std::size_t>(std::countr_zero(run_starts)) / 8;
    copy_8(output + out, input + in);  // the segment up to the run start, and more
    out += start - in;
    output[out++] = '\r';
    in = start;
    run_starts &= run_starts - 1;
  }
  copy_8(output + out, input + in);  // the last segment, up to the word's end
  return out + 8 - in;
}

}  // namespace

ConvertedSpan convert_span_word(const unsigned char* input, std::size_t size, unsigned char* output,
                                std::size_t room, bool& cr_due) {
  constexpr std::size_t WORD = 8;
  std::size_t in = 0;
  std::size_t out = 0;
  // The top bit of the byte before the word, set when it is an LF: in the
  // same place as a byte's mark in lf_bits, one byte lower.
  std::uint64_t lf_before = cr_due ? 0 : 0x80;
  // Each word reads up to 15 bytes and writes up to 19, and the second
  // word's output begins at most 12 bytes in.
  while (in + 3 * WORD <= size && out + 4 * WORD <= room) {
    std::uint64_t first, second;
    std::memcpy(&first, input + in, 8);
    std::memcpy(&second, input + in + WORD, 8);
    if (!may_hold_lf(first) && !may_hold_lf(second)) {
      std::memcpy(output + out, input + in, 2 * WORD);
      out += 2 * WORD;
      lf_before = 0;
    } else {
      out += convert_word(input + in, output + out, lf_before);
      out += convert_word(input + in + WORD, output + out, lf_before);
    }
    in += 2 * WORD;
  }
  cr_due = lf_before == 0;
  ConvertedSpan rest = convert_span_scalar(input + in, size - in, output + out, room - out, cr_due);
  return {in + rest.consumed, out + rest.written};
}
