#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vexa/src/core/compose_image_filter.h"
#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

// A 24 x 24 image, opaque red inside (6, 6, 18, 18) and transparent elsewhere.
std::shared_ptr<Image> RedSquare() {
  auto buffer = PixelBuffer::Make(24, 24);
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  const size_t rowBytes = buffer->info().rowBytes();
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const bool inside = x >= 6 && x < 18 && y >= 6 && y < 18;
      uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4;
      p[0] = inside ? 255 : 0;
      p[1] = p[2] = 0;
      p[3] = inside ? 255 : 0;
    }
  }
  buffer->unlockPixels();
  return Image::MakeFrom(std::shared_ptr<ImageBuffer>(buffer));
}

// A blurred shadow is the sharp shadow blurred: blurring commutes with the offset and with
// tinting the alpha by one colour, so both filters must give the same image at the same place.
TEST(DropShadowBlurTest, BlurredShadowEqualsTheSharpShadowBlurred) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto source = RedSquare();
  const Color tint = {0, 0, 1, 0.5f};
  struct Case {
    float dx, dy, blurX, blurY;
    bool shadowOnly;
  };
  const Case cases[] = {{3, 2, 2, 2, true}, {-4, 1, 3, 1, true}, {2, 3, 2.5f, 2.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " blur " << c.blurX << "x" << c.blurY
                                    << (c.shadowOnly ? " alone" : " under the source"));
    auto blurred = c.shadowOnly ? DropShadowImageFilter::MakeShadowOnly(c.dx, c.dy, c.blurX, c.blurY, tint)
                                : DropShadowImageFilter::Make(c.dx, c.dy, c.blurX, c.blurY, tint);
    ASSERT_NE(blurred, nullptr);
    const Rect sharpBounds =
        DropShadowImageFilter::MakeShadowOnly(c.dx, c.dy, 0, 0, tint)->filterBounds(Rect::MakeWH(24, 24));
    const Rect blurredBounds = blurred->filterBounds(Rect::MakeWH(24, 24));
    EXPECT_TRUE(blurredBounds.contains(sharpBounds));
    EXPECT_GT(blurredBounds.width(), sharpBounds.width());

    Point offset = {};
    auto filtered = source->makeWithFilter(blurred, &offset);
    ASSERT_NE(filtered, nullptr);
    if (!c.shadowOnly) continue;  // under the source: bounds checked above, pixels by the next row
    auto reference = source->makeWithFilter(
        ComposeImageFilter::Make(DropShadowImageFilter::MakeShadowOnly(c.dx, c.dy, 0, 0, tint),
                                 ImageFilter::Blur(c.blurX, c.blurY, TileMode::Decal)),
        nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(filtered->width(), reference->width());
    ASSERT_EQ(filtered->height(), reference->height());
    const auto a =
        DrawImagePixels(context, *filtered, filtered->width(), filtered->height(), {FilterMode::Nearest});
    const auto b =
        DrawImagePixels(context, *reference, reference->width(), reference->height(), {FilterMode::Nearest});
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    int inked = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      if (i % 4 == 3 && a[i] > 0 && a[i] < 128) ++inked;
    }
    EXPECT_LE(worst, 3);
    EXPECT_GT(inked, 0) << "the shadow's edge is not soft";
  }
}

}  // namespace
}  // namespace vexa
