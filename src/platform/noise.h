// Noise for fresh names: not for secrets, only unlikely to repeat.
#ifndef DORVANEL_PLATFORM_NOISE_H_
#define DORVANEL_PLATFORM_NOISE_H_

#include <cstddef>

// Fills `bytes` with noise that differs from call to call and from process to process.
void fill_with_noise(unsigned char* bytes, std::size_t size);

#endif  // DORVANEL_PLATFORM_NOISE_H_
