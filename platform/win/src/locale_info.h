#pragma once

// The user's language as the Windows locale functions report it, from the POSIX locale
// environment (LC_ALL, then LC_MESSAGES, then LANG; "C", "POSIX" and unset count as English).

#include <cstdint>
#include <string>

constexpr uint16_t LANG_NEUTRAL = 0x00;
constexpr uint16_t LANG_CHINESE = 0x04;
constexpr uint16_t LANG_ENGLISH = 0x09;

// A language id whose low 10 bits are the primary language: LANG_CHINESE for "zh", LANG_ENGLISH
// for "en" and the neutral locales, LANG_NEUTRAL for every other language.
uint16_t GetUserDefaultUILanguage();

// LOCALE_SISO639LANGNAME of the user's locale: the language part of the locale name in lower
// case ("zh" for "zh_TW.UTF-8"), "en" for the neutral locales.
std::string userIso639LanguageName();
