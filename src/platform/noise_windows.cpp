#include "platform/noise.h"

#include <windows.h>

void fill_with_noise(unsigned char* bytes, std::size_t size) {
  // The counter, the process and a count, spread by a multiplier: fresh
  // from call to call and from process to process.
  static unsigned long long count = 0;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long noise = (static_cast<unsigned long long>(counter.QuadPart) ^ ++count << 32) *
                                 0x9E3779B97F4A7C15ULL ^
                             GetCurrentProcessId();
  for (std::size_t at = 0; at < size; ++at) {
    bytes[at] = static_cast<unsigned char>(noise % 62);
    noise = noise / 62 + 0x9E3779B97F4A7C15ULL * (at + 1);
  }
}
