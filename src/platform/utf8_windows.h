// UTF-8 and the UTF-16 of the Windows API, for names and console text.
#ifndef DORVANEL_PLATFORM_UTF8_WINDOWS_H_
#define DORVANEL_PLATFORM_UTF8_WINDOWS_H_

#include <string>
#include <string_view>

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

#endif  // DORVANEL_PLATFORM_UTF8_WINDOWS_H_
