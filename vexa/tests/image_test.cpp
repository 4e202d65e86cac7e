#include "vexa/src/core/image.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/codec/pixel_buffer_codec.h"
#include "vexa/src/core/buffer_image.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/codec_image.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/compose_image_filter.h"
#include "vexa/src/core/filter_image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/orient_image.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/rasterized_image.h"
#include "vexa/src/core/scaled_generator.h"
#include "vexa/src/core/scaled_image.h"
#include "vexa/src/core/subset_image.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/codec_test_util.h"
#include "vexa/tests/draw_log.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

using testing::codecFixture;
using testing::haveTool;
using testing::readFileBytes;
using testing::runTool;
using testing::tempPath;

std::shared_ptr<Image> BufferImageOf(int width, int height) {
  return Image::MakeFrom(std::shared_ptr<ImageBuffer>(PixelBuffer::Make(width, height)));
}

TEST(ImageTest, KindsAndFactories) {
  auto buffer = PixelBuffer::Make(100, 100);
  auto fromBuffer = Image::MakeFrom(std::shared_ptr<ImageBuffer>(buffer));
  ASSERT_NE(fromBuffer, nullptr);
  EXPECT_EQ(fromBuffer->type(), Image::kRasterized);
  EXPECT_EQ(static_cast<RasterizedImage&>(*fromBuffer).source()->type(), Image::kBuffer);
  EXPECT_TRUE(fromBuffer->isFullyDecoded());

  auto upright =
      Image::MakeFrom(std::shared_ptr<ImageGenerator>(ImageCodec::MakeFrom(codecFixture("exif1.jpg"))));
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->type(), Image::kRasterized);
  EXPECT_EQ(static_cast<RasterizedImage&>(*upright).source()->type(), Image::kCodec);
  EXPECT_FALSE(upright->isFullyDecoded());

  // A codec whose pixels are stored rotated is turned upright (32 x 24 stored, 24 x 32 shown).
  auto rotated = Image::MakeFromFile(codecFixture("exif6.jpg"));
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->type(), Image::kOrient);
  EXPECT_EQ(rotated->width(), 24);
  EXPECT_EQ(rotated->height(), 32);

  auto scaledGenerator = ScaledGenerator::Make(ImageCodec::MakeFrom(codecFixture("rgba.png")), 8, 6);
  auto fromGenerator = Image::MakeFrom(std::shared_ptr<ImageGenerator>(scaledGenerator));
  ASSERT_NE(fromGenerator, nullptr);
  EXPECT_EQ(static_cast<RasterizedImage&>(*fromGenerator).source()->type(), Image::kGenerator);

  EXPECT_EQ(Image::MakeFrom(std::shared_ptr<ImageGenerator>()), nullptr);
  EXPECT_EQ(Image::MakeFrom(std::shared_ptr<ImageBuffer>()), nullptr);
  EXPECT_EQ(Image::MakeFromFile(""), nullptr);
  EXPECT_EQ(Image::MakeFromFile(codecFixture("missing.png")), nullptr);
}

TEST(ImageTest, FileImagesAreSharedWhileHeld) {
  const auto path = codecFixture("rgba.png");
  auto first = Image::MakeFromFile(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Image::MakeFromFile(path), first);
  std::weak_ptr<Image> released = first;
  first = nullptr;
  EXPECT_TRUE(released.expired());  // the cache kept nothing alive
  auto second = Image::MakeFromFile(path);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Image::MakeFromFile(path), second);
}

TEST(ImageTest, ConcurrentFileLookupsShareLiveImages) {
  const std::string files[] = {"rgba.png", "exif6.jpg", "interlaced.png", "lossy.webp"};
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::shared_ptr<Image>> held;
      for (int i = 0; i < 40; ++i) {
        const auto& file = files[static_cast<size_t>(i + t) % 4];
        auto image = Image::MakeFromFile(codecFixture(file));
        if (image == nullptr || image->width() * image->height() != 32 * 24) ++failures;
        // Every other image is kept, so lookups meet live and dead entries alike.
        if (i % 2 == 0) held.push_back(std::move(image));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ImageTest, PublicDerivingOperationsCheckTheirArguments) {
  auto image = BufferImageOf(10, 10);
  EXPECT_EQ(image->makeSubset(Rect::MakeLTRB(0.4f, 0.4f, 9.6f, 9.6f)), image);
  EXPECT_EQ(image->makeSubset(Rect::MakeLTRB(5, 5, 12, 12)), nullptr);
  EXPECT_EQ(image->makeScaled(10, 10), image);
  EXPECT_EQ(image->makeScaled(0, 10), nullptr);
  EXPECT_EQ(image->makeScaled(10, -1), nullptr);
  EXPECT_EQ(image->makeMipmapped(false), image);
  EXPECT_EQ(image->makeOriented(Orientation::TopLeft), image);
  EXPECT_EQ(image->makeWithFilter(nullptr), image);
  EXPECT_EQ(image->makeDecoded(), image);  // buffers need no decoding
  // Nor does a transform of a buffer image: decoding it gives no copy.
  auto part = image->makeSubset(Rect::MakeWH(5, 5));
  EXPECT_EQ(part->onMakeDecoded(nullptr), nullptr);
  EXPECT_EQ(part->makeDecoded(), part);
  auto mipmapped = image->makeMipmapped(true);
  ASSERT_NE(mipmapped, nullptr);
  EXPECT_TRUE(mipmapped->hasMipmaps());
  EXPECT_EQ(mipmapped->type(), Image::kRasterized);
  // The texture cache keeps its key, so the mipmapped textures are told apart by the extra word.
  auto& plain = static_cast<RasterizedImage&>(*image);
  auto& mipped = static_cast<RasterizedImage&>(*mipmapped);
  EXPECT_EQ(plain.uniqueKey(), mipped.uniqueKey());
  EXPECT_FALSE(plain.textureKey(1) == mipped.textureKey(1));
  EXPECT_FALSE(plain.textureKey(1) == plain.textureKey(0.25f));

  // Edges that are not finite or not in the 32-bit range make no image.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Rect& rect : {Rect::MakeLTRB(nan, 0, 5, 5), Rect::MakeLTRB(0, 0, inf, 5),
                           Rect::MakeLTRB(-inf, 0, 5, 5), Rect::MakeLTRB(0, 0, 5, 3e9f)}) {
    EXPECT_EQ(image->makeSubset(rect), nullptr);
  }
  EXPECT_EQ(SubsetImage::MakeFrom(image, Rect::MakeLTRB(0, 0, inf, 5)), nullptr);
  EXPECT_EQ(SubsetImage::MakeFrom(image, Rect::MakeLTRB(-3e9f, 0, 3e9f, 5)), nullptr);
  EXPECT_EQ(SubsetImage::MakeFrom(image, Rect::MakeLTRB(nan, 0, 5, 5)), nullptr);
}

TEST(ImageTest, SubsetsCollapseAndScale) {
  auto source = BufferImageOf(100, 100);
  auto outer = SubsetImage::MakeFrom(source, Rect::MakeLTRB(5, 7, 60, 60));
  auto inner = outer->makeSubset(Rect::MakeLTRB(10, 10, 30, 30));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->type(), Image::kSubset);
  auto& subset = static_cast<SubsetImage&>(*inner);
  EXPECT_EQ(subset.source(), source);
  EXPECT_EQ(subset.subsetBounds(), Rect::MakeLTRB(15, 17, 35, 37));

  EXPECT_EQ(SubsetImage::MakeFrom(source, Rect::MakeLTRB(0.5f, 0, 10.2f, 5))->width(), 9);

  auto square = source->makeSubset(Rect::MakeLTRB(10, 10, 40, 40));
  auto doubled = square->makeScaled(60, 60);
  ASSERT_EQ(doubled->type(), Image::kSubset);
  auto& doubledSubset = static_cast<SubsetImage&>(*doubled);
  EXPECT_EQ(doubledSubset.subsetBounds(), Rect::MakeLTRB(20, 20, 80, 80));
  EXPECT_EQ(doubledSubset.source()->width(), 200);
  EXPECT_EQ(square->makeScaled(40, 40)->type(), Image::kScaled);  // the source would be 133.33 wide

  // A pixel buffer scaled down on both axes decodes smaller through a codec; otherwise a scaled
  // image draws it.
  auto buffer = std::make_shared<BufferImage>(PixelBuffer::Make(100, 100), false);
  EXPECT_EQ(buffer->makeScaled(50, 50)->type(), Image::kCodec);
  EXPECT_EQ(buffer->makeScaled(100, 50)->type(), Image::kScaled);
  auto scaled = source->makeScaled(50, 50);
  ASSERT_EQ(scaled->type(), Image::kRasterized);
  EXPECT_EQ(static_cast<RasterizedImage&>(*scaled).source()->type(), Image::kCodec);
  // Scaling a scaled image back to its source's size gives the source.
  auto up = std::make_shared<ScaledImage>(source, 300, 300, SamplingOptions{}, false);
  EXPECT_EQ(up->makeScaled(100, 100), source);
}

TEST(ImageTest, OrientationsCombine) {
  auto source = BufferImageOf(100, 50);
  struct Case {
    Orientation first;
    Orientation second;
    Orientation combined;  // TopLeft: the source itself
  };
  const Case cases[] = {
      {Orientation::RightTop, Orientation::RightTop, Orientation::BottomRight},
      {Orientation::RightTop, Orientation::LeftBottom, Orientation::TopLeft},
      {Orientation::TopRight, Orientation::TopRight, Orientation::TopLeft},
      {Orientation::TopRight, Orientation::BottomLeft, Orientation::BottomRight},
      {Orientation::LeftTop, Orientation::RightTop, Orientation::TopRight},
      {Orientation::RightBottom, Orientation::RightBottom, Orientation::TopLeft},
  };
  for (const auto& c : cases) {
    auto once = source->makeOriented(c.first);
    ASSERT_EQ(once->type(), Image::kOrient);
    auto twice = once->makeOriented(c.second);
    if (c.combined == Orientation::TopLeft) {
      EXPECT_EQ(twice, source);
    } else {
      ASSERT_EQ(twice->type(), Image::kOrient);
      EXPECT_EQ(static_cast<OrientImage&>(*twice).orientation(), c.combined);
      EXPECT_EQ(static_cast<OrientImage&>(*twice).source(), source);
    }
  }
  auto turned = source->makeOriented(Orientation::RightTop);
  EXPECT_EQ(turned->width(), 50);
  EXPECT_EQ(turned->height(), 100);
  // Scaling an image that swaps axes scales its source with the axes swapped.
  auto scaled = turned->makeScaled(25, 50);
  ASSERT_EQ(scaled->type(), Image::kOrient);
  EXPECT_EQ(static_cast<OrientImage&>(*scaled).source()->width(), 50);
  EXPECT_EQ(static_cast<OrientImage&>(*scaled).source()->height(), 25);
  EXPECT_EQ(OrientImage::MakeFrom(source, static_cast<Orientation>(9)), source);
}

TEST(ImageTest, FilterImagesMeasureAndStack) {
  auto source = BufferImageOf(100, 60);
  auto shadow = std::make_shared<OutsetFilter>(10, 10, 10, 10);
  Point offset = {};
  auto filtered = source->makeWithFilter(shadow, &offset);
  ASSERT_NE(filtered, nullptr);
  ASSERT_EQ(filtered->type(), Image::kFilter);
  EXPECT_EQ(static_cast<FilterImage&>(*filtered).subsetBounds(), Rect::MakeLTRB(-10, -10, 110, 70));
  EXPECT_EQ(offset.x, -10);
  EXPECT_EQ(offset.y, -10);
  EXPECT_EQ(filtered->width(), 120);

  // An uncut filter image composes a second filter over the source.
  auto grow = std::make_shared<OutsetFilter>(1, 2, 3, 4);
  auto stacked = filtered->makeWithFilter(grow, &offset);
  ASSERT_EQ(stacked->type(), Image::kFilter);
  auto& stackedImage = static_cast<FilterImage&>(*stacked);
  EXPECT_EQ(stackedImage.source(), source);
  EXPECT_EQ(stackedImage.filter()->type(), ImageFilter::Type::Compose);
  EXPECT_EQ(stackedImage.subsetBounds(), Rect::MakeLTRB(-11, -12, 113, 74));
  EXPECT_EQ(offset.x, -1);
  EXPECT_EQ(offset.y, -2);

  // A clip that cuts the result filters the cut image instead.
  const Rect clip = Rect::MakeLTRB(0, 0, 50.5f, 40);
  auto cut = filtered->makeWithFilter(grow, &offset, &clip);
  ASSERT_EQ(cut->type(), Image::kFilter);
  EXPECT_EQ(static_cast<FilterImage&>(*cut).source(), filtered);
  EXPECT_EQ(static_cast<FilterImage&>(*cut).subsetBounds(), Rect::MakeLTRB(0, 0, 51, 40));
  EXPECT_EQ(filtered->makeWithFilter(nullptr), nullptr);
  const Rect far = Rect::MakeLTRB(500, 500, 600, 600);
  EXPECT_EQ(source->makeWithFilter(shadow, nullptr, &far), nullptr);

  // Output areas that are not finite or leave the 32-bit range make no image.
  const float inf = std::numeric_limits<float>::infinity();
  for (auto filter :
       {std::make_shared<OutsetFilter>(inf, 0, 0, 0), std::make_shared<OutsetFilter>(0, 0, 3e9f, 0),
        std::make_shared<OutsetFilter>(0, std::numeric_limits<float>::quiet_NaN(), 0, 0),
        std::make_shared<OutsetFilter>(2e9f, 0, 2e9f, 0)}) {
    EXPECT_EQ(source->makeWithFilter(filter), nullptr);
  }
  // A subset of a filter image stays a filter image over the same source.
  auto part = filtered->makeSubset(Rect::MakeLTRB(5, 5, 20, 20));
  ASSERT_EQ(part->type(), Image::kFilter);
  EXPECT_EQ(static_cast<FilterImage&>(*part).subsetBounds(), Rect::MakeLTRB(-5, -5, 10, 10));
}

// ImageMagick's rendering of the file with the operations, premultiplied RGBA rows.
std::vector<uint8_t> MagickPixels(const std::string& file, const std::string& operations) {
  const auto out = tempPath("magick.rgba");
  std::string log;
  if (runTool(
          "convert '" + codecFixture(file) + "' -auto-orient " + operations + " -depth 8 rgba:'" + out + "'",
          &log) != 0) {
    ADD_FAILURE() << log;
    return {};
  }
  auto pixels = readFileBytes(out);
  std::remove(out.c_str());
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      pixels[i + c] = static_cast<uint8_t>(std::lround(pixels[i + c] * pixels[i + 3] / 255.0));
    }
  }
  return pixels;
}

TEST(ImageGPUTest, DerivedImagesMatchImageMagick) {
  if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  const SamplingOptions linear = {FilterMode::Linear, MipmapMode::None};
  struct Case {
    const char* file;
    const char* operations;  // ImageMagick's, after -auto-orient
    std::function<std::shared_ptr<Image>(const std::shared_ptr<Image>&)> derive;
    SamplingOptions sampling;
    int maxDifference;
    double meanDifference;
  };
  const Case cases[] = {
      {"exif1.jpg", "", [](auto& image) { return image; }, nearest, 2, 0.5},
      {"exif3.jpg", "", [](auto& image) { return image; }, nearest, 2, 0.5},
      {"exif6.jpg", "", [](auto& image) { return image; }, nearest, 2, 0.5},
      {"exif8.jpg", "", [](auto& image) { return image; }, nearest, 2, 0.5},
      {"orient6.tiff", "", [](auto& image) { return image; }, nearest, 0, 0},
      {"rgba.png", "-crop 13x9+5+7 +repage",
       [](auto& image) { return image->makeSubset(Rect::MakeXYWH(5, 7, 13, 9)); }, nearest, 1, 0.1},
      {"exif6.jpg", "-crop 10x20+3+4 +repage",
       [](auto& image) { return image->makeSubset(Rect::MakeXYWH(3, 4, 10, 20)); }, nearest, 2, 0.5},
      {"exif8.jpg", "-crop 10x20+3+4 +repage -crop 4x6+2+5 +repage",
       [](auto& image) {
         return image->makeSubset(Rect::MakeXYWH(3, 4, 10, 20))->makeSubset(Rect::MakeXYWH(2, 5, 4, 6));
       },
       nearest, 2, 0.5},
      {"palette_trns.png", "-filter Box -resize 16x12!",
       [](auto& image) { return image->makeScaled(16, 12); }, linear, 2, 0.5},
      {"rgba.png", "-crop 16x12+8+8 +repage -filter Box -resize 8x6!",
       [](auto& image) { return image->makeSubset(Rect::MakeXYWH(8, 8, 16, 12))->makeScaled(8, 6); }, linear,
       2, 0.5},
      {"interlaced.png", "-filter Point -resize 64x48!",
       [](auto& image) {
         return image->makeScaled(64, 48, {FilterMode::Nearest, MipmapMode::None});
       },
       nearest, 0, 0},
      {"interlaced.png", "-filter Triangle -resize 64x48!",
       [](auto& image) { return image->makeScaled(64, 48); }, linear, 3, 1},
      {"exif6.jpg", "-filter Point -resize 48x64! -crop 20x30+10+12 +repage",
       [](auto& image) {
         return image->makeScaled(48, 64, {FilterMode::Nearest, MipmapMode::None})
             ->makeSubset(Rect::MakeXYWH(10, 12, 20, 30));
       },
       nearest, 2, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.operations);
    auto image = c.derive(Image::MakeFromFile(codecFixture(c.file)));
    ASSERT_NE(image, nullptr);
    const auto expected = MagickPixels(c.file, c.operations);
    ASSERT_EQ(expected.size(), static_cast<size_t>(image->width() * image->height() * 4));
    // Drawn as a processor, and through a surface's canvas.
    const auto asProcessor = DrawImagePixels(context, *image, image->width(), image->height(), c.sampling);
    auto surface = Surface::MakeFrom(context, image->width(), image->height());
    ASSERT_NE(surface, nullptr);
    surface->getCanvas()->drawImage(image, c.sampling);
    std::vector<uint8_t> throughCanvas(expected.size());
    ASSERT_TRUE(surface->readPixels(
        ImageInfo::Make(image->width(), image->height(), ColorType::RGBA8888, AlphaType::Premultiplied),
        throughCanvas.data()));
    const std::vector<uint8_t>* results[] = {&asProcessor, &throughCanvas};
    for (const auto* actual : results) {
      SCOPED_TRACE(actual == &asProcessor ? "processor" : "canvas");
      ASSERT_EQ(actual->size(), expected.size());
      int maxDifference = 0;
      double sum = 0;
      for (size_t i = 0; i < actual->size(); ++i) {
        const int difference = std::abs((*actual)[i] - expected[i]);
        maxDifference = std::max(maxDifference, difference);
        sum += difference;
      }
      EXPECT_LE(maxDifference, c.maxDifference);
      EXPECT_LE(sum / static_cast<double>(actual->size()), c.meanDifference);
    }
  }
}

// Image rectangles drawn by the render context, against cairo filling the same rectangles with
// ImageMagick's upright pixels of the file.
TEST(ImageGPUTest, ImageRectOpsMatchCairo) {
  if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    const char* name;
    const char* file;
    std::function<std::shared_ptr<Image>(const std::shared_ptr<Image>&)> derive;
    // What cairo draws: the part src of the upright file scaled by `scale` first.
    float scale;
    Rect src;
    Rect dst;
    Matrix matrix;
    FilterMode filter;
    bool antiAlias;
  };
  Matrix rotated;
  rotated.setRotate(90, 32, 32);
  const Case cases[] = {
      {"whole image magnified", "rgba.png", [](auto& image) { return image; }, 1, Rect::MakeWH(32, 24),
       Rect::MakeWH(64, 48), Matrix::I(), FilterMode::Nearest, false},
      {"whole image stretched", "rgba.png", [](auto& image) { return image; }, 1, Rect::MakeWH(32, 24),
       Rect::MakeLTRB(4, 8, 60, 50), Matrix::I(), FilterMode::Linear, false},
      {"part of an oriented image rotated", "orient6.tiff", [](auto& image) { return image; }, 1,
       Rect::MakeLTRB(4, 6, 20, 26), Rect::MakeLTRB(12, 8, 44, 48), rotated, FilterMode::Nearest, true},
      {"subset image magnified", "interlaced.png",
       [](auto& image) { return image->makeSubset(Rect::MakeLTRB(8, 4, 24, 20)); }, 1,
       Rect::MakeLTRB(8, 4, 24, 20), Rect::MakeLTRB(8, 8, 56, 56), Matrix::I(), FilterMode::Nearest, false},
      {"scaled image", "interlaced.png",
       [](auto& image) { return image->makeScaled(64, 48, {FilterMode::Linear}); }, 2, Rect::MakeWH(64, 48),
       Rect::MakeWH(64, 48), Matrix::I(), FilterMode::Nearest, false},
  };
  for (const auto& c : cases) {
    const auto upright = MagickPixels(c.file, "");
    ASSERT_EQ(upright.size() % 4, 0u);
    auto image = c.derive(Image::MakeFromFile(codecFixture(c.file)));
    ASSERT_NE(image, nullptr) << c.name;
    // The upright file's size.
    const int width = Image::MakeFromFile(codecFixture(c.file))->width();
    const int height = static_cast<int>(upright.size() / 4 / static_cast<size_t>(width));
    GPUCase gpuCase;
    gpuCase.name = std::string("image_rect_") + c.name;
    gpuCase.drawGPU = [&c, image](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      // A subset image is drawn from its own origin.
      Rect src = c.src;
      if (image->type() == Image::kSubset) src.offset(-c.src.left, -c.src.top);
      Paint paint;
      paint.setColor(Color::White());
      paint.setAntiAlias(c.antiAlias);
      RenderContext backend(target, 0, true, nullptr, nullptr);
      backend.drawImageRect(image, src, c.dst, {c.filter}, c.matrix, ClipStack(), paint,
                            SrcRectConstraint::Fast, nullptr);
      backend.flush();
    };
    gpuCase.drawCairo = [&c, &upright, width, height](cairo_t* cr) {
      auto* surface = CairoImage(upright, width, height);
      cairo_save(cr);
      SetCairoMatrix(cr, c.matrix);
      cairo_rectangle(cr, c.dst.left, c.dst.top, c.dst.width(), c.dst.height());
      cairo_translate(cr, c.dst.left, c.dst.top);
      cairo_scale(cr, c.dst.width() / c.src.width() * c.scale, c.dst.height() / c.src.height() * c.scale);
      cairo_set_source_surface(cr, surface, -c.src.left / c.scale, -c.src.top / c.scale);
      cairo_pattern_set_filter(cairo_get_source(cr), c.filter == FilterMode::Nearest && c.scale == 1
                                                         ? CAIRO_FILTER_NEAREST
                                                         : CAIRO_FILTER_BILINEAR);
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_surface_destroy(surface);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

TEST(ImageGPUTest, TextureCacheFindsItsTexturesByScale) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto image = BufferImageOf(400, 300);
  TPArgs args;
  args.context = context;
  args.drawScale = 0.2f;
  auto proxy = image->lockTextureProxy(args);
  ASSERT_NE(proxy, nullptr);
  // Decoded at the decode scale of 0.2, a quarter.
  EXPECT_EQ(proxy->width(), 100);
  EXPECT_EQ(proxy->height(), 75);
  EXPECT_EQ(image->lockTextureProxy(args), proxy);
  auto& cache = static_cast<RasterizedImage&>(*image);
  EXPECT_EQ(context->proxyProvider()->findProxy(cache.textureKey(0.25f)), proxy);
  args.drawScale = 1;
  auto full = image->lockTextureProxy(args);
  ASSERT_NE(full, nullptr);
  EXPECT_NE(full, proxy);
  EXPECT_EQ(full->width(), 400);
  context->flushAndSubmit(true);
  EXPECT_NE(context->resourceCache()->findUniqueResource(cache.textureKey(1)), nullptr);
  // The decoded version is not needed once the texture exists.
  EXPECT_EQ(cache.onMakeDecoded(context), nullptr);

  // A transform image renders itself at the draw scale, its edges rounded to the nearest pixel.
  auto oriented = BufferImageOf(50, 100)->makeOriented(Orientation::RightTop);
  ASSERT_EQ(oriented->width(), 100);
  args.drawScale = 0.25f;
  auto drawn = oriented->lockTextureProxy(args);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->width(), 25);
  EXPECT_EQ(drawn->height(), 13);
  // Sampling with a mipmap mode locks mipmaps only for images that have them.
  FPArgs fpArgs;
  fpArgs.context = context;
  fpArgs.drawRect = Rect::MakeWH(8, 8);
  auto plain = Image::MakeFrom(std::shared_ptr<ImageBuffer>(PixelBuffer::Make(8, 8)));
  auto* processor = plain->makeFragmentProcessor(fpArgs, TileMode::Clamp, TileMode::Clamp,
                                                 {FilterMode::Linear, MipmapMode::Linear},
                                                 SrcRectConstraint::Fast, nullptr);
  ASSERT_NE(processor, nullptr);
  processor->~FragmentProcessor();
  args.drawScale = 1;
  auto plainProxy = plain->lockTextureProxy(args);
  ASSERT_NE(plainProxy, nullptr);
  EXPECT_FALSE(plainProxy->hasMipmaps());
  args.mipmapped = true;
  auto mipmapped = plain->makeMipmapped(true);
  auto mipmappedProxy = mipmapped->lockTextureProxy(args);
  ASSERT_NE(mipmappedProxy, nullptr);
  EXPECT_TRUE(mipmappedProxy->hasMipmaps());
  EXPECT_NE(mipmappedProxy, plainProxy);
  args.mipmapped = false;

  // Without a cache key the texture is only registered with the proxy provider.
  auto uncached = BufferImageOf(40, 30);
  args.renderFlags = RenderFlags::NoCacheKey;
  auto uncachedProxy = uncached->lockTextureProxy(args);
  ASSERT_NE(uncachedProxy, nullptr);
  context->flushAndSubmit(true);
  ASSERT_NE(uncachedProxy->resource(), nullptr);
  auto key = static_cast<RasterizedImage&>(*uncached).textureKey(1);
  EXPECT_EQ(context->proxyProvider()->findProxy(key), uncachedProxy);
  EXPECT_EQ(context->resourceCache()->findUniqueResource(key), nullptr);
}

TEST(ImageGPUTest, TextureImagesAndDecodedImagesDrawTheirPixels) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto image =
      Image::MakeFrom(std::shared_ptr<ImageGenerator>(ImageCodec::MakeFrom(codecFixture("rgba.png"))));
  ASSERT_NE(image, nullptr);
  // Decoded ahead of drawing while no texture of it exists yet.
  auto decoded = image->makeDecoded(context);
  ASSERT_NE(decoded, nullptr);
  ASSERT_NE(decoded, image);
  ASSERT_EQ(decoded->type(), Image::kRasterized);
  EXPECT_EQ(static_cast<RasterizedImage&>(*decoded).source()->type(), Image::kDecoded);
  EXPECT_TRUE(decoded->isFullyDecoded());
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  const auto expected = DrawImagePixels(context, *image, 32, 24, nearest);
  ASSERT_EQ(expected.size(), 32u * 24u * 4u);
  EXPECT_EQ(DrawImagePixels(context, *decoded, 32, 24, nearest), expected);
  // Once the texture exists there is nothing left to decode.
  EXPECT_EQ(image->makeDecoded(context), image);

  auto texture = image->makeTextureImage(context);
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->isTextureBacked());
  EXPECT_EQ(texture->type(), Image::kTextureProxy);
  EXPECT_EQ(texture->makeTextureImage(context), texture);
  EXPECT_EQ(texture->makeRasterized(), texture);
  EXPECT_EQ(texture->makeStable(), texture);
  EXPECT_EQ(DrawImagePixels(context, *texture, 32, 24, nearest), expected);
  // A derived image made stable is drawn once into a texture of its own and keeps its pixels; a
  // stable image is its own stable form.
  auto flipped = image->makeOriented(Orientation::TopRight);
  ASSERT_NE(flipped, nullptr);
  auto stable = flipped->makeStable();
  ASSERT_NE(stable, nullptr);
  EXPECT_EQ(stable->type(), Image::kRasterized);
  EXPECT_EQ(stable->makeStable(), stable);
  EXPECT_EQ(DrawImagePixels(context, *stable, 32, 24, nearest),
            DrawImagePixels(context, *flipped, 32, 24, nearest));
  ImageOrigin origin = ImageOrigin::BottomLeft;
  EXPECT_TRUE(texture->getBackendTexture(context, &origin).isValid());
  EXPECT_EQ(origin, ImageOrigin::TopLeft);
  EXPECT_EQ(texture->makeTextureImage(nullptr), nullptr);
  EXPECT_EQ(TextureProxyImage::Make(nullptr, nullptr), nullptr);
  // A subset of a texture image draws through the texture.
  auto part = texture->makeSubset(Rect::MakeXYWH(4, 4, 8, 8));
  ASSERT_NE(part, nullptr);
  const auto partPixels = DrawImagePixels(context, *part, 8, 8, nearest);
  ASSERT_EQ(partPixels.size(), 8u * 8u * 4u);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(0, std::memcmp(&partPixels[static_cast<size_t>(y * 8 * 4)],
                             &expected[static_cast<size_t>(((y + 4) * 32 + 4) * 4)], 8 * 4));
  }
}

TEST(ImageGPUTest, ImageShaderConvertsOnlyColorImagesBetweenSpaces) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  FPArgs args;
  args.context = context;
  args.drawRect = Rect::MakeWH(8, 8);
  auto count = [](const FragmentProcessor* processor) {
    int n = 0;
    FragmentProcessor::Iter iter(processor);
    while (iter.next() != nullptr) ++n;
    return n;
  };
  auto color = Image::MakeFrom(std::shared_ptr<ImageBuffer>(PixelBuffer::Make(8, 8)));
  auto alpha = Image::MakeFrom(std::shared_ptr<ImageBuffer>(PixelBuffer::Make(8, 8, true)));
  auto p3 = ColorSpace::MakeDisplayP3();
  auto plain = ImageShader::Make(color)->asFragmentProcessor(args, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  const int plainCount = count(plain);
  plain->~FragmentProcessor();
  auto converted = ImageShader::Make(color)->asFragmentProcessor(args, nullptr, p3);
  ASSERT_NE(converted, nullptr);
  EXPECT_GT(count(converted), plainCount);
  converted->~FragmentProcessor();
  auto mask = ImageShader::Make(alpha)->asFragmentProcessor(args, nullptr, p3);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(count(mask), plainCount);
  mask->~FragmentProcessor();
  FPArgs noContext;
  EXPECT_EQ(ImageShader::Make(color)->asFragmentProcessor(noContext, nullptr, p3), nullptr);
}

TEST(ImageGPUTest, TextureImagesAnswerOnlyOnTheirOwnDevice) {
  auto other = GLDevice::Make();
  if (other == nullptr) GTEST_SKIP() << "no second GL device";
  std::shared_ptr<Image> texture;
  std::shared_ptr<TextureProxy> proxy;
  {
    ScopedTestContext scope;
    ASSERT_NE(scope.context(), nullptr);
    texture = BufferImageOf(8, 8)->makeTextureImage(scope.context());
    ASSERT_NE(texture, nullptr);
    TPArgs args;
    args.context = scope.context();
    proxy = texture->lockTextureProxy(args);
    EXPECT_NE(proxy, nullptr);
  }
  {
    auto* context = other->lockContext();
    ASSERT_NE(context, nullptr);
    TPArgs args;
    args.context = context;
    EXPECT_EQ(texture->lockTextureProxy(args), nullptr);
    EXPECT_EQ(texture->makeTextureImage(context), nullptr);
    EXPECT_FALSE(texture->getBackendTexture(context).isValid());
    FPArgs fpArgs;
    fpArgs.context = context;
    fpArgs.drawRect = Rect::MakeWH(8, 8);
    EXPECT_EQ(texture->makeFragmentProcessor(fpArgs, TileMode::Clamp, TileMode::Clamp, {},
                                             SrcRectConstraint::Fast, nullptr),
              nullptr);
    other->unlock();
  }
  ScopedTestContext scope;
  proxy = nullptr;
  texture = nullptr;
}

TEST(ImageGPUTest, ImageShaderTilesThroughTheUVMatrix) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  constexpr int kImage = 16;
  constexpr int kTarget = 40;
  auto buffer = PixelBuffer::Make(kImage, kImage);
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  auto texel = [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 77, 255};
  };
  for (int y = 0; y < kImage; ++y) {
    for (int x = 0; x < kImage; ++x) {
      const auto p = texel(x, y);
      std::copy(p.begin(), p.end(), pixels + static_cast<size_t>(y) * buffer->info().rowBytes() + x * 4);
    }
  }
  buffer->unlockPixels();
  auto image = Image::MakeFrom(std::shared_ptr<ImageBuffer>(buffer));
  auto shader = ImageShader::Make(image, TileMode::Repeat, TileMode::Mirror, {FilterMode::Nearest});
  auto target = RenderTargetProxy::Make(context, kTarget, kTarget);
  FPArgs args;
  args.context = context;
  args.drawRect = Rect::MakeWH(kTarget, kTarget);
  const auto uv = Matrix::MakeTrans(-4, -4);
  auto* processor = shader->asFragmentProcessor(args, &uv, nullptr);
  ASSERT_NE(processor, nullptr);
  ASSERT_TRUE(context->drawingManager()->fillRenderTarget(target, processor));
  const auto drawn = ReadTargetPixels(context, target);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kTarget * kTarget * 4));
  int mismatches = 0;
  for (int y = 0; y < kTarget; ++y) {
    for (int x = 0; x < kTarget; ++x) {
      const int u = ((x - 4) % kImage + kImage) % kImage;
      const int period = ((y - 4) % (2 * kImage) + 2 * kImage) % (2 * kImage);
      const int v = period < kImage ? period : 2 * kImage - 1 - period;
      const auto expected = texel(u, v);
      if (std::memcmp(&drawn[static_cast<size_t>((y * kTarget + x) * 4)], expected.data(), 4) != 0)
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);

  // A subset repeats itself, not its source: its part is drawn into a texture of its own first.
  auto part = image->makeSubset(Rect::MakeLTRB(4, 4, 12, 12));
  auto partShader = ImageShader::Make(part, TileMode::Repeat, TileMode::Repeat, {FilterMode::Nearest});
  auto partTarget = RenderTargetProxy::Make(context, kTarget, kTarget);
  auto* partProcessor = partShader->asFragmentProcessor(args, nullptr, nullptr);
  ASSERT_NE(partProcessor, nullptr);
  ASSERT_TRUE(context->drawingManager()->fillRenderTarget(partTarget, partProcessor));
  const auto repeated = ReadTargetPixels(context, partTarget);
  ASSERT_EQ(repeated.size(), drawn.size());
  mismatches = 0;
  for (int y = 0; y < kTarget; ++y) {
    for (int x = 0; x < kTarget; ++x) {
      const auto expected = texel(x % 8 + 4, y % 8 + 4);
      if (std::memcmp(&repeated[static_cast<size_t>((y * kTarget + x) * 4)], expected.data(), 4) != 0) {
        ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vexa
