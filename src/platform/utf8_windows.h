// UTF-8 and the UTF-16 of the Windows API, for names and console text.
#ifndef DORVANEL_PLATFORM_UTF8_WINDOWS_H_
#define DORVANEL_PLATFORM_UTF8_WINDOWS_H_

#include <string>
#include <string_view>

// The UTF-16 of `text`; bytes that are no valid UTF-8 become U+FFFD. For
// text that is only shown.
std::wstring wide_from_utf8(std::string_view text);

// The UTF-16 of `text` into `wide`. False, and `wide` unusable, when
// `text` is no valid UTF-8: a name is never replaced by a different one.
[[nodiscard]] bool exact_wide_from_utf8(std::string_view text, std::wstring& wide);

// The UTF-8 of `text`. An unpaired surrogate becomes its own three-byte
// form, which is no valid UTF-8, so a name holding one is refused by
// exact_wide_from_utf8 instead of turning into another name.
std::string utf8_from_wide(std::wstring_view text);

#endif  // DORVANEL_PLATFORM_UTF8_WINDOWS_H_
