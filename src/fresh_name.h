// The name a file the tool makes beside another is made under: fresh, so
// that it never meets a file of anyone else's, and the tool's own, so that
// a user who finds one left by a power cut knows whose it is.
#ifndef DORVANEL_FRESH_NAME_H_
#define DORVANEL_FRESH_NAME_H_

#include <cstddef>
#include <string>

// How many fresh names are tried before the name's directory is taken to
// be full of them.
constexpr int FRESH_NAME_TRIES = 100;

// The bytes of noise a fresh name is drawn from.
constexpr std::size_t FRESH_NAME_NOISE = 6;

// ".dorvanel-" and a letter or digit for each byte of `noise`.
[[nodiscard]] std::string fresh_name(const unsigned char (&noise)[FRESH_NAME_NOISE]);

#endif  // DORVANEL_FRESH_NAME_H_
