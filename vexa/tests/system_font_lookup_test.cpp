#include "vexa/src/text/system_font_lookup.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(SystemFontLookupTest, ParsesStyleNames) {
  struct Case {
    const char* name;
    FontMatchStyle expected;
  };
  const Case cases[] = {
      {"Bold Italic", {700, 5, 2}},
      {"SemiCondensed Light", {300, 4, 0}},
      {"Regular", {400, 5, 0}},
      {"Black Oblique", {900, 5, 1}},
      {"Normal", {400, 5, 0}},
      {"Extra Bold", {700, 5, 0}},  // the later word wins over the 800 of "extra"
      {"   Bold   ", {700, 5, 0}},
      {"ULTRAEXPANDED w10", {950, 9, 0}},
      {"", {400, 5, 0}},
      {"Boldish Italics", {400, 5, 0}},  // words are compared whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFontStyleName(c.name), c.expected) << c.name;
  }
}

TEST(SystemFontLookupTest, MapsStyleClasses) {
  EXPECT_EQ(FontStyleToMatchStyle(FontStyle(7, 4, 1)), (FontMatchStyle{700, 5, 2}));
  EXPECT_EQ(FontStyleToMatchStyle(FontStyle(0, 0, 2)), (FontMatchStyle{100, 1, 1}));
  EXPECT_EQ(FontStyleToMatchStyle(FontStyle(10, 8, 0)), (FontMatchStyle{950, 9, 0}));
  EXPECT_EQ(FontStyleToMatchStyle(FontStyle()), (FontMatchStyle{400, 5, 0}));
  // Out-of-range classes keep the defaults.
  EXPECT_EQ(FontStyleToMatchStyle(FontStyle(11, 9, 3)), (FontMatchStyle{400, 5, 0}));
}

TEST(SystemFontLookupTest, FindsInstalledFamiliesByStyle) {
  struct Case {
    const char* family;
    const char* style;
    const char* expectedFamily;
    const char* expectedStyle;
  };
  const Case cases[] = {
      {"DejaVu Sans", "", "DejaVu Sans", "Book"},
      {"DejaVu Sans", "Bold", "DejaVu Sans", "Bold"},
      {"dejavu sans", "Bold Oblique", "DejaVu Sans", "Bold Oblique"},
      {"DejaVu Serif", "Italic", "DejaVu Serif", "Italic"},
      {"DejaVu Sans", "ExtraLight", "DejaVu Sans", "ExtraLight"},
  };
  for (const Case& c : cases) {
    auto typeface = Typeface::MakeFromName(c.family, c.style);
    ASSERT_NE(typeface, nullptr) << c.family << " " << c.style;
    EXPECT_EQ(typeface->fontFamily(), c.expectedFamily);
    EXPECT_EQ(typeface->fontStyle(), c.expectedStyle);
  }
  auto bold = Typeface::MakeFromName("DejaVu Sans", FontStyle(7, 4, 0));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->fontStyle(), "Bold");
}

TEST(SystemFontLookupTest, RefusesSubstitutes) {
  EXPECT_EQ(Typeface::MakeFromName("", "Bold"), nullptr);
  EXPECT_EQ(Typeface::MakeFromName("Tovra No Such Family", "Regular"), nullptr);
  EXPECT_EQ(Typeface::MakeFromName("Arial", "Regular"), nullptr);  // not installed here
}

TEST(SystemFontLookupTest, OpensTheMatchingFaceOfACollection) {
  // The Korean family is face 1 of the Noto CJK collection files.
  auto korean = Typeface::MakeFromName("Noto Sans CJK KR", "Regular");
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->fontFamily(), "Noto Sans CJK KR");
  auto serif = Typeface::MakeFromName("Noto Serif CJK SC", "Bold");
  ASSERT_NE(serif, nullptr);
  EXPECT_EQ(serif->fontFamily(), "Noto Serif CJK SC");
  EXPECT_EQ(serif->fontStyle(), "Bold");
}

}  // namespace
}  // namespace vexa
