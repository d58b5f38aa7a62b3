// Two byte strings compared for a test: equal, or a short message with
// both sizes and a few bytes on either side of the first difference, never
// the whole strings. A broken tool's output can be megabytes away from the
// expected one, and printing (or diffing) both whole takes gigabytes.
//   EXPECT_PRED_FORMAT2(same_bytes, actual, expected);
#ifndef DORVANEL_TESTS_SUPPORT_SAME_BYTES_H_
#define DORVANEL_TESTS_SUPPORT_SAME_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

// `count` bytes of `bytes` from `from` on, as a C string literal would
// spell them, with "..." where the bytes go on beyond either end.
inline std::string escaped_bytes(const std::string& bytes, std::size_t from, std::size_t count) {
  std::string text = from > 0 ? "...\"" : "\"";
  const std::size_t end = std::min(bytes.size(), from + count);
  for (std::size_t i = from; i < end; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') text += "\\n";
    else if (byte == '\r') text += "\\r";
    else if (byte == '\t') text += "\\t";
    else if (byte == '"' || byte == '\\') text += std::string("\\") + static_cast<char>(byte);
    else if (byte >= 0x20 && byte < 0x7F) text += static_cast<char>(byte);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  text += end < bytes.size() ? "\"..." : "\"";
  return text;
}

inline ::testing::AssertionResult same_bytes(const char* actual_expression,
                                             const char* expected_expression,
                                             const std::string& actual,
                                             const std::string& expected) {
  if (actual.size() == expected.size() && actual == expected) return ::testing::AssertionSuccess();
  const std::size_t common = std::min(actual.size(), expected.size());
  const std::size_t first =
      static_cast<std::size_t>(std::mismatch(actual.begin(), actual.begin() + common,
                                             expected.begin()).first - actual.begin());
  const std::size_t from = first > 16 ? first - 16 : 0;
  return ::testing::AssertionFailure()
         << actual_expression << " is not " << expected_expression << ": " << actual.size()
         << " bytes, expected " << expected.size() << "; they differ from byte " << first
         << " on\n  actual:   " << escaped_bytes(actual, from, 48)
         << "\n  expected: " << escaped_bytes(expected, from, 48);
}

#endif  // DORVANEL_TESTS_SUPPORT_SAME_BYTES_H_
