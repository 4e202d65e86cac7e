#pragma once

// The user's interface language as Windows reports it (a LANGID), taken from the POSIX locale
// variables: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, e.g.
// "zh_TW.UTF-8". Languages this layer does not know, and "C"/"POSIX", report English (US).

#include <cstdint>

using LANGID = uint16_t;

constexpr LANGID LANG_CHINESE = 0x04;
constexpr LANGID LANG_ENGLISH = 0x09;

constexpr LANGID PRIMARYLANGID(LANGID language) {
  return static_cast<LANGID>(language & 0x3FF);
}

LANGID GetUserDefaultUILanguage();
