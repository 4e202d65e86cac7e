#include "foundation/src/overlay_style.h"

#include <gtest/gtest.h>

#include "foundation/src/default_font_family.h"

namespace foundation {
namespace {

TEST(DefaultFontFamilyTest, NewRecordOnEveryCall) {
  const std::shared_ptr<Schema::FontName> a = DefaultFontFamily();
  EXPECT_EQ(a->family(), "Sarasa Gothic SC");
  EXPECT_EQ(a->style(), "Regular");
  EXPECT_EQ(a->postscriptName(), "Sarasa-Gothic-SC-Regular");
  a->set_family("Changed");
  EXPECT_EQ(DefaultFontFamily()->family(), "Sarasa Gothic SC");
  EXPECT_NE(DefaultFontFamily(), DefaultFontFamily());
}

TEST(OverlayStyleTest, PaletteFontsAndTellingNumbers) {
  const OverlayStyle& style = overlayStyle();
  EXPECT_EQ(&style, &overlayStyle());
  EXPECT_EQ(style.palette.accent, 0xFF14CC52u);
  EXPECT_EQ(style.palette.accentHalf >> 24, 128u);
  EXPECT_EQ(style.palette.accentSoft >> 24, 61u);
  EXPECT_EQ(style.palette.accentFill >> 24, 30u);
  EXPECT_EQ(style.palette.secondarySelection, 0xFF9855EDu);
  EXPECT_EQ(style.palette.overlayMint >> 24, 89u);
  EXPECT_EQ(style.palette.editOrangeTranslucent >> 24, 153u);
  EXPECT_EQ(style.palette.labelShadeStrong >> 24, 77u);
  EXPECT_EQ(style.palette.labelHighlight >> 24, 102u);
  ASSERT_TRUE(style.label.font && style.sizeLabel.font);
  EXPECT_NE(style.label.font, style.sizeLabel.font);
  EXPECT_EQ(style.label.font->family(), "Sarasa Gothic SC");
  EXPECT_EQ(style.label.fontSize, 11);
  EXPECT_EQ(style.sizeLabel.fontSize, 12);
  EXPECT_EQ(style.sizeLabel.backgroundColor, style.palette.accent);
  EXPECT_FALSE(style.sizeLabel.flag);
  EXPECT_EQ(style.gestureTolerance, 4);
  EXPECT_EQ(style.hitSlop, 5);
  EXPECT_EQ(style.receiverCount, 60);
  EXPECT_EQ(style.rulerFlags, 1032);
  EXPECT_EQ(style.smartSelectLabel.spacings[3], 6);
}

}  // namespace
}  // namespace foundation
