// The table the vector forms spread 8 bytes out with: for each of the 256
// masks of run starts among 8 bytes, the source lane of every output byte
// (lanes 0-7 the 8 bytes, CR_LANE a CR) and how many bytes come out. One
// byte shuffle (or table lookup) with a source of the 8 bytes and 8 CRs
// writes them converted.
#ifndef DORVANEL_SPAN_EXPANSIONS_H_
#define DORVANEL_SPAN_EXPANSIONS_H_

#include <cstdint>

// The lane of the shuffle source that holds a CR.
constexpr std::uint8_t CR_LANE = 8;

struct SpanExpansions {
  alignas(16) std::uint8_t shuffle[256][16];  // source lane for each output byte
  std::uint8_t length[256];                   // 8 bytes plus one CR per run start
};

constexpr SpanExpansions make_span_expansions() {
  SpanExpansions table{};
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

inline constexpr SpanExpansions EXPANSIONS = make_span_expansions();

#endif  // DORVANEL_SPAN_EXPANSIONS_H_
