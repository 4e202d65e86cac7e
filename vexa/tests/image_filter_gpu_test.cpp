#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "vexa/src/core/blend_image_filter.h"
#include "vexa/src/core/compose_image_filter.h"
#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

using Pixel = std::array<uint8_t, 4>;
using PixelFunction = std::function<Pixel(int x, int y)>;

// An image of premultiplied pixels given per position.
std::shared_ptr<Image> PixelImage(int width, int height, const PixelFunction& pixel) {
  return MakePixelImage(width, height, pixel);
}

// The image drawn over a target of its size, nearest texels.
std::vector<uint8_t> Draw(Context* context, const Image& image) {
  return DrawImagePixels(context, image, image.width(), image.height(), {FilterMode::Nearest});
}

const Pixel kRed = {255, 0, 0, 255};
const Pixel kNone = {0, 0, 0, 0};

// Red on the left half of an 8 x 8 image, transparent on the right.
Pixel LeftHalfRed(int x, int y) {
  return x >= 0 && x < 4 && y >= 0 && y < 8 ? kRed : kNone;
}

TEST(ImageFilterGPUTest, DropShadowBounds) {
  const Rect source = Rect::MakeWH(100, 100);
  auto shadow = DropShadowImageFilter::Make(10, 5, 0, 0, {0, 0, 0, 1});
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->filterBounds(source), Rect::MakeLTRB(0, 0, 110, 105));
  EXPECT_EQ(shadow->filterBounds(source, MapDirection::Reverse), Rect::MakeLTRB(-10, -5, 100, 100));
  auto alone = DropShadowImageFilter::MakeShadowOnly(10, 5, 0, 0, {0, 0, 0, 1});
  EXPECT_EQ(alone->filterBounds(source), Rect::MakeLTRB(10, 5, 110, 105));
  EXPECT_EQ(DropShadowImageFilter::Make(10, 5, 0, 0, {0, 0, 0, 0}), nullptr);
  EXPECT_NE(DropShadowImageFilter::MakeShadowOnly(10, 5, 0, 0, {0, 0, 0, 0}), nullptr);
  EXPECT_EQ(BlendImageFilter::Make(BlendMode::SrcIn, nullptr), nullptr);
  auto blend = BlendImageFilter::Make(BlendMode::SrcIn, ImageShader::Make(PixelImage(2, 2, LeftHalfRed)));
  EXPECT_EQ(blend->filterBounds(source), source);
  EXPECT_EQ(blend->type(), ImageFilter::Type::Blend);
}

TEST(ImageFilterGPUTest, FiltersDrawTheirPixels) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto source = PixelImage(8, 8, LeftHalfRed);
  auto green = PixelImage(8, 8, [](int, int) { return Pixel{0, 255, 0, 255}; });
  // Half-transparent blue, premultiplied.
  const Pixel blue = {0, 0, 128, 128};
  auto shadowAt = [&](int dx, int dy) {
    return [=](int x, int y) { return LeftHalfRed(x - dx, y - dy) == kRed ? blue : kNone; };
  };
  struct Case {
    const char* name;
    std::shared_ptr<ImageFilter> filter;
    Rect bounds;             // of the filtered image, in the source's coordinates
    PixelFunction expected;  // in the source's coordinates
  };
  const Case cases[] = {
      {"shadow under the source", DropShadowImageFilter::Make(3, 2, 0, 0, {0, 0, 1, 0.5f}),
       Rect::MakeLTRB(0, 0, 11, 10),
       [&](int x, int y) { return LeftHalfRed(x, y) == kRed ? kRed : shadowAt(3, 2)(x, y); }},
      {"shadow alone", DropShadowImageFilter::MakeShadowOnly(-2, 3, 0, 0, {0, 0, 1, 0.5f}),
       Rect::MakeLTRB(-2, 3, 6, 11), shadowAt(-2, 3)},
      {"shader in the source", BlendImageFilter::Make(BlendMode::SrcIn, ImageShader::Make(green)),
       Rect::MakeWH(8, 8),
       [](int x, int y) {
         return LeftHalfRed(x, y) == kRed ? Pixel{0, 255, 0, 255} : kNone;
       }},
      {"shader under the source", BlendImageFilter::Make(BlendMode::DstOver, ImageShader::Make(green)),
       Rect::MakeWH(8, 8),
       [](int x, int y) {
         return LeftHalfRed(x, y) == kRed ? kRed : Pixel{0, 255, 0, 255};
       }},
      {"two shadows composed",
       ComposeImageFilter::Make(DropShadowImageFilter::MakeShadowOnly(1, 0, 0, 0, {0, 0, 1, 0.5f}),
                                DropShadowImageFilter::Make(0, 2, 0, 0, {0, 0, 1, 1})),
       Rect::MakeLTRB(1, 0, 9, 10),
       [&](int x, int y) {
         // The half-blue shadow over a blue copy of its own alpha moved down by 2.
         const bool top = shadowAt(1, 0)(x, y) == blue;
         const bool under = shadowAt(1, 2)(x, y) == blue;
         if (top && under) return Pixel{0, 0, 192, 192};
         return top || under ? blue : kNone;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.filter, nullptr);
    Point offset = {};
    auto filtered = source->makeWithFilter(c.filter, &offset);
    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(offset.x, c.bounds.left);
    EXPECT_EQ(offset.y, c.bounds.top);
    ASSERT_EQ(filtered->width(), static_cast<int>(c.bounds.width()));
    ASSERT_EQ(filtered->height(), static_cast<int>(c.bounds.height()));
    const auto pixels = Draw(context, *filtered);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(filtered->width() * filtered->height() * 4));
    int mismatches = 0;
    for (int y = 0; y < filtered->height(); ++y) {
      for (int x = 0; x < filtered->width(); ++x) {
        const auto expected =
            c.expected(x + static_cast<int>(c.bounds.left), y + static_cast<int>(c.bounds.top));
        const auto* actual = &pixels[static_cast<size_t>((y * filtered->width() + x) * 4)];
        for (int i = 0; i < 4; ++i) {
          if (std::abs(actual[i] - expected[static_cast<size_t>(i)]) > 1 && mismatches++ < 5) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << i << ": " << int(actual[i])
                          << " vs " << int(expected[static_cast<size_t>(i)]);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    // The texture of the filtered image holds the same pixels.
    TPArgs args;
    args.context = context;
    auto texture = filtered->lockTextureProxy(args);
    ASSERT_NE(texture, nullptr);
    auto textureImage = filtered->makeTextureImage(context);
    ASSERT_NE(textureImage, nullptr);
    const auto texturePixels = Draw(context, *textureImage);
    ASSERT_EQ(texturePixels.size(), pixels.size());
    int differences = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (std::abs(texturePixels[i] - pixels[i]) > 1 && differences++ < 5) {
        ADD_FAILURE() << "texture pixel " << i / 4 << " channel " << i % 4 << ": " << int(texturePixels[i])
                      << " vs " << int(pixels[i]);
      }
    }
  }
  // Texture areas that are not finite or not in the 32-bit range give no texture.
  TPArgs args;
  args.context = context;
  auto shadow = DropShadowImageFilter::Make(1, 1, 0, 0, {0, 0, 0, 1});
  for (const Rect& area : {Rect::MakeLTRB(0, 0, std::nanf(""), 5), Rect::MakeLTRB(0, 0, 3e9f, 5),
                           Rect::MakeLTRB(-INFINITY, 0, 5, 5)}) {
    EXPECT_EQ(shadow->lockTextureProxy(source, area, args), nullptr);
  }
  // A transparent shadow alone has no processor.
  auto transparent = source->makeWithFilter(DropShadowImageFilter::MakeShadowOnly(1, 1, 0, 0, {0, 0, 0, 0}));
  ASSERT_NE(transparent, nullptr);
  EXPECT_TRUE(Draw(context, *transparent).empty());
}

}  // namespace
}  // namespace vexa
