/*
 * Converts names and text between UTF-8 and UTF-16 through the Windows conversion calls, which run
 * twice: once for the size, once to fill the string. Towards UTF-8, stretches without unpaired
 * surrogates go to the system and each unpaired one is encoded by hand between them, in order.
 */
#include "platform/utf8_windows.h"

#include <windows.h>

namespace {

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 of `text`, which holds no unpaired surrogate.
void append_utf8(std::string& narrow, std::wstring_view text) {
  // Two unpaired surrogates in a row leave an empty run, and the system call fails on a length of
  // 0.
  if (text.empty()) return;
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::size_t start = narrow.size();
  narrow.resize(start + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data() + start,
                      size, nullptr, nullptr);
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

bool exact_wide_from_utf8(std::string_view text, std::wstring& wide) {
  wide.clear();
  // Empty text is valid, but the call would return 0 for it, the same as for invalid bytes.
  if (text.empty()) return true;
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), wide.data(), size) == size;
}

std::string utf8_from_wide(std::wstring_view text) {
  std::string narrow;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t unit = text[i];
    // A high surrogate at the very end has no partner, so it counts as unpaired.
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      ++i;  // a pair: one character
      continue;
    }
    if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) continue;
    append_utf8(narrow, text.substr(run_start, i - run_start));
    // For example, 0xD800 becomes ED A0 80; the system call would put U+FFFD here.
    narrow += static_cast<char>(0xE0 | (unit >> 12));
    narrow += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    narrow += static_cast<char>(0x80 | (unit & 0x3F));
    run_start = i + 1;
  }
  append_utf8(narrow, text.substr(run_start));
  return narrow;
}
