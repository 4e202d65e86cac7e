// Colours from packed integers and from paints.
#include "ui/src/utils/color_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ColorUtilsTest, PackedAndPaintColours) {
  EXPECT_EQ(ui::color_from_argb(0x80FF0000u), (vexa::Color{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(ui::color_from_argb(0xFF102030u), (vexa::Color{16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1}));

  Schema::Paint paint;
  EXPECT_EQ(ui::color_from_paint(paint), vexa::Color::Transparent());
  auto c = std::make_shared<Schema::Color>();
  c->set_r(1);
  c->set_g(0.5f);
  c->set_b(std::nanf(""));  // colours come from documents: NaN reads as 0
  c->set_a(1);
  paint.set_color(c);
  EXPECT_EQ(ui::color_from_paint(paint), (vexa::Color{1, 127 / 255.0f, 0, 1}));
  c->set_g(1e20f);  // saturates, then the low 8 bits
  EXPECT_EQ(ui::color_from_paint(paint).green, 0x80 / 255.0f);
}

}  // namespace
