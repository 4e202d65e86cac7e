#include "platform/win/src/locale_info.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string localeName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

}  // namespace

std::string userIso639LanguageName() {
  std::string name = localeName();
  std::string language;
  for (char c : name) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (language.empty() || language == "c" || language == "posix") return "en";
  return language;
}

uint16_t GetUserDefaultUILanguage() {
  std::string language = userIso639LanguageName();
  if (language == "zh") return LANG_CHINESE;
  if (language == "en") return LANG_ENGLISH;
  return LANG_NEUTRAL;
}
