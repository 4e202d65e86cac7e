#pragma once
// Text conversions between the program's UTF-8 and the wide texts of the system and CEF
// boundary. Invalid input units become U+FFFD.

#include <string>

#include "platform/cef/src/cef_string.h"

namespace cefview {

std::wstring utf8ToWide(const std::string& text);
// Converts the whole length, zero units included.
std::string wideToUtf8(const std::wstring& text);
std::wstring cefStringToWide(const CefString& text);

}  // namespace cefview
