#include "cef_view/utils/win/window_utils.h"

#include <gtest/gtest.h>

#include "cef_view/utils/win/window_effects.h"

namespace cefview {
namespace {

TEST(WindowUtilsTest, TextConversionsRoundTrip) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"gr\xC3\xBC\xC3\x9F", L"gr\u00FC\u00DF"},
      {"\xE6\x96\x87\xE5\xAD\x97", L"\u6587\u5B57"},
      {"\xF0\x9F\x98\x80!", std::wstring{static_cast<wchar_t>(0x1F600), L'!'}},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(wideToUtf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(cefStringToWide(CefString(c.utf8)), c.wide) << c.utf8;
  }
}

TEST(WindowUtilsTest, InvalidInputBecomesReplacementCharacters) {
  EXPECT_EQ(utf8ToWide("a\xFF"
                       "b"),
            L"a\uFFFDb");
  EXPECT_EQ(utf8ToWide("\xC3"), L"\uFFFD");
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(wideToUtf8(std::wstring{L'x', static_cast<wchar_t>(0xD800)}), "x\xEF\xBF\xBD");
}

TEST(WindowEffectsTest, PixelConversionsRoundDownEachComponent) {
  struct Case {
    int value;
    float scale;
    int device;
    int view;
  };
  const Case cases[] = {
      {3, 1.5f, 4, 2},  {5, 1.5f, 7, 3}, {-1, 2.0f, -2, -1},
      {0, 1.25f, 0, 0}, {7, 1.0f, 7, 7}, {-3, 1.5f, -5, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToDevicePixels(c.value, c.scale), c.device) << c.value << " x " << c.scale;
    EXPECT_EQ(ToViewPixels(c.value, c.scale), c.view) << c.value << " / " << c.scale;
  }
  EXPECT_EQ(RectToDevicePixels(CefRect(1, 1, 1, 1), 1.5f), CefRect(1, 1, 1, 1));
  EXPECT_EQ(RectToDevicePixels(CefRect(2, 3, 10, 5), 1.25f), CefRect(2, 3, 12, 6));
  EXPECT_EQ(RectToViewPixels(CefRect(3, 5, 9, -1), 2.0f), CefRect(1, 2, 4, -1));

  CefMouseEvent in;
  in.x = 15;
  in.y = -3;
  in.modifiers = EVENTFLAG_SHIFT_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON;
  CefMouseEvent out;
  MouseEventToViewPixels(in, out, 1.5f);
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.y, -2);
  EXPECT_EQ(out.modifiers, in.modifiers);
}

}  // namespace
}  // namespace cefview
