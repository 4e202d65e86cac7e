#include "platform/win/src/user_language.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Language {
  const char* code;    // ISO 639-1
  const char* region;  // ISO 3166 region, or null for any
  LANGID id;
};

// Primary language in the low ten bits, sub-language above.
constexpr Language kLanguages[] = {
    {"zh", "TW", 0x0404},    {"zh", "HK", 0x0C04},    {"zh", "MO", 0x1404},    {"zh", "SG", 0x1004},
    {"zh", nullptr, 0x0804}, {"en", "GB", 0x0809},    {"en", nullptr, 0x0409}, {"de", nullptr, 0x0407},
    {"fr", nullptr, 0x040C}, {"es", nullptr, 0x0C0A}, {"it", nullptr, 0x0410}, {"ja", nullptr, 0x0411},
    {"ko", nullptr, 0x0412}, {"pt", nullptr, 0x0416}, {"ru", nullptr, 0x0419},
};

}  // namespace

LANGID GetUserDefaultUILanguage() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  std::string code = locale.substr(0, locale.find_first_of("_.@"));
  std::string region;
  if (auto underscore = locale.find('_'); underscore != std::string::npos) {
    region = locale.substr(underscore + 1, locale.find_first_of(".@", underscore) - underscore - 1);
  }
  for (const Language& language : kLanguages) {
    if (code == language.code && (!language.region || region == language.region)) return language.id;
  }
  return 0x0409;
}
