#include "platform/win/src/keyboard_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/src/imm.h"

namespace {

TEST(KeyboardLayoutTest, LayoutFollowsTheLayoutNameAndKeysTypeTheirCharacters) {
  platform::InputMethodStandIn::reset();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x04090409u);
  platform::InputMethodStandIn::setKeyboardLayoutName(std::string("00000407"));
  HKL german = GetKeyboardLayout(0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(german), 0x04070407u);
  platform::InputMethodStandIn::setKeyboardLayoutName(std::nullopt);
  HKL fallback = GetKeyboardLayout(0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fallback), 0x04090409u);
  platform::InputMethodStandIn::reset();

  HKL us = reinterpret_cast<HKL>(0x04090409);
  const struct {
    HKL layout;
    char16_t c;
    SHORT expected;
  } cases[] = {
      {us, u'a', 'A'},
      {us, u'A', 0x100 | 'A'},
      {us, u'@', 0x100 | '2'},
      {us, u'z', 'Z'},
      {us, u'5', '5'},
      {us, u'{', 0x100 | 0xDB},
      {us, u'\u20AC', -1},
      {german, u'z', 'Y'},
      {german, u'Y', 0x100 | 'Z'},
      {german, u'@', 0x600 | 'Q'},
      {german, u'\u20AC', 0x600 | 'E'},
      {german, u'{', 0x600 | '7'},
      {german, u'\\', 0x600 | 0xDB},
      {german, u'|', 0x600 | 0xE2},
      {german, u'"', 0x100 | '2'},
      {german, u'\u00E9', -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VkKeyScanEx(c.c, c.layout), c.expected) << std::hex << static_cast<int>(c.c);
}

}  // namespace
