/*
 * Turns noise bytes into a file name by indexing a table of 62 characters.
 */
#include "fresh_name.h"

std::string fresh_name(const unsigned char (&noise)[FRESH_NAME_NOISE]) {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".dorvanel-";
  // sizeof counts the terminating zero, hence the 1 taken off.
  for (unsigned char byte : noise) name += LETTERS[byte % (sizeof LETTERS - 1)];
  return name;
}
