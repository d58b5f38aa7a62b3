#include "platform/noise.h"

#include <unistd.h>

#include <ctime>

void fill_with_noise(unsigned char* bytes, std::size_t size) {
  if (size <= 256 && getentropy(bytes, size) == 0) return;
  // No entropy to be had: the process, the time and a count still differ.
  static unsigned long count = 0;
  unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                        static_cast<unsigned long>(std::time(nullptr)) ^
                        static_cast<unsigned long>(clock()) ^ ++count * 0x9E3779B9UL;
  for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<unsigned char>(mixed >>= 5);
}
