#include "platform/win/src/keyboard_layout.h"

#include <cstdlib>
#include <string>

#include "platform/win/src/imm.h"

namespace {

constexpr uint16_t kGerman = 0x0407;
constexpr int kShift = 1;
constexpr int kAltGr = 2 | 4;

constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_102 = 0xE2;

SHORT key(int virtualKey, int shiftState) {
  return static_cast<SHORT>((shiftState << 8) | virtualKey);
}

struct KeyOf {
  char16_t c;
  int vk, shift;
};

template <size_t N>
SHORT lookUp(const KeyOf (&keys)[N], char16_t c) {
  for (const KeyOf& k : keys)
    if (k.c == c) return key(k.vk, k.shift);
  return -1;
}

// Keys that both layouts share: letters (bar German's Y and Z), digits, space.
SHORT commonKey(char16_t c, bool german) {
  if (german && (c == u'y' || c == u'z' || c == u'Y' || c == u'Z')) {
    const bool upper = c == u'Y' || c == u'Z';
    return key((c == u'y' || c == u'Y') ? 'Z' : 'Y', upper ? kShift : 0);
  }
  if (c >= u'a' && c <= u'z') return key('A' + (c - u'a'), 0);
  if (c >= u'A' && c <= u'Z') return key(c, kShift);
  if (c >= u'0' && c <= u'9') return key(c, 0);
  if (c == u' ') return key(VK_SPACE, 0);
  if (c == u'\r') return key(VK_RETURN, 0);
  return -1;
}

SHORT usKey(char16_t c) {
  static const KeyOf kKeys[] = {
      {u'!', '1', kShift},      {u'@', '2', kShift},         {u'#', '3', kShift},
      {u'$', '4', kShift},      {u'%', '5', kShift},         {u'^', '6', kShift},
      {u'&', '7', kShift},      {u'*', '8', kShift},         {u'(', '9', kShift},
      {u')', '0', kShift},      {u'-', VK_OEM_MINUS, 0},     {u'_', VK_OEM_MINUS, kShift},
      {u'=', VK_OEM_PLUS, 0},   {u'+', VK_OEM_PLUS, kShift}, {u',', VK_OEM_COMMA, 0},
      {u'.', VK_OEM_PERIOD, 0}, {u'/', VK_OEM_2, 0},         {u'?', VK_OEM_2, kShift},
      {u'[', VK_OEM_4, 0},      {u'{', VK_OEM_4, kShift}};
  return lookUp(kKeys, c);
}

SHORT germanKey(char16_t c) {
  static const KeyOf kKeys[] = {{u'!', '1', kShift},
                                {u'"', '2', kShift},
                                {u'$', '4', kShift},
                                {u'%', '5', kShift},
                                {u'&', '6', kShift},
                                {u'/', '7', kShift},
                                {u'(', '8', kShift},
                                {u')', '9', kShift},
                                {u'=', '0', kShift},
                                {u'?', VK_OEM_4, kShift},
                                {u'-', VK_OEM_MINUS, 0},
                                {u'_', VK_OEM_MINUS, kShift},
                                {u'#', VK_OEM_2, 0},
                                {u'\'', VK_OEM_2, kShift},
                                {u',', VK_OEM_COMMA, 0},
                                {u'.', VK_OEM_PERIOD, 0},
                                {u'+', VK_OEM_PLUS, 0},
                                {u'*', VK_OEM_PLUS, kShift},
                                {u'<', VK_OEM_102, 0},
                                {u'>', VK_OEM_102, kShift},
                                // AltGr
                                {u'@', 'Q', kAltGr},
                                {u'\u20AC', 'E', kAltGr},
                                {u'{', '7', kAltGr},
                                {u'[', '8', kAltGr},
                                {u']', '9', kAltGr},
                                {u'}', '0', kAltGr},
                                {u'\\', VK_OEM_4, kAltGr},
                                {u'~', VK_OEM_PLUS, kAltGr},
                                {u'|', VK_OEM_102, kAltGr},
                                {u'\u00B5', 'M', kAltGr},
                                {u'\u00B2', '2', kAltGr},
                                {u'\u00B3', '3', kAltGr}};
  return lookUp(kKeys, c);
}

}  // namespace

HKL GetKeyboardLayout(DWORD) {
  char16_t name[KL_NAMELENGTH] = {};
  uintptr_t language = 0x0409;
  if (GetKeyboardLayoutNameW(name)) {
    std::string text;
    for (char16_t* p = name; *p; ++p) text.push_back(static_cast<char>(*p));
    const unsigned long parsed = std::strtoul(text.c_str(), nullptr, 16);
    if (parsed & 0xFFFF) language = parsed & 0xFFFF;
  }
  return reinterpret_cast<HKL>((language << 16) | language);
}

SHORT VkKeyScanEx(char16_t character, HKL layout) {
  const bool german = (reinterpret_cast<uintptr_t>(layout) & 0xFFFF) == kGerman;
  const SHORT common = commonKey(character, german);
  if (common != -1) return common;
  return german ? germanKey(character) : usKey(character);
}
