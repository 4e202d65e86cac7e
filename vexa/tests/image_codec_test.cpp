#include "vexa/src/codec/image_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "vexa/src/codec/pixel_buffer_codec.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/pixmap.h"
#include "vexa/tests/codec_test_util.h"

namespace vexa {
namespace {

using testing::codecFixture;
using testing::fixtureData;
using testing::maxDifference;
using testing::readFileBytes;

struct FixtureCase {
  const char* file;
  int tolerance;  // per channel, against ImageMagick's decode
  int orientation;
  const char* expected;  // defaults to <file>.expected.rgba
};

// Every fixture decodes (from its path and from its bytes) to the pixels ImageMagick gives,
// unconverted, in the stored orientation.
const FixtureCase kFixtures[] = {
    {"rgba.png", 0, 1, nullptr},       {"gray16.png", 1, 1, nullptr},    {"palette_trns.png", 0, 1, nullptr},
    {"gama.png", 0, 1, nullptr},       {"gama_chrm.png", 0, 1, nullptr}, {"iccp.png", 0, 1, nullptr},
    {"interlaced.png", 0, 1, nullptr}, {"baseline.jpg", 2, 1, nullptr},  {"exif6.jpg", 2, 6, nullptr},
    {"cmyk.jpg", 2, 1, nullptr},       {"ycck.jpg", 2, 1, nullptr},      {"lossy.webp", 3, 1, nullptr},
    {"icc.webp", 3, 1, nullptr},       {"frame.gif", 0, 1, nullptr},     {"rgb24.bmp", 0, 1, nullptr},
    {"pal8.bmp", 0, 1, nullptr},       {"rgba32.bmp", 0, 1, nullptr},    {"rgb.tiff", 0, 1, nullptr},
    {"rle8.bmp", 0, 1, nullptr},       {"orient6.tiff", 0, 6, nullptr},  {"icc.tiff", 0, 1, nullptr},
    {"exif6.webp", 3, 6, nullptr},
};

TEST(ImageCodecTest, FixturesMatchImageMagick) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.file);
    const auto expected =
        readFileBytes(codecFixture(c.expected ? c.expected : std::string(c.file) + ".expected.rgba"));
    for (bool fromPath : {true, false}) {
      auto codec =
          fromPath ? ImageCodec::MakeFrom(codecFixture(c.file)) : ImageCodec::MakeFrom(fixtureData(c.file));
      ASSERT_NE(codec, nullptr) << (fromPath ? "path" : "data");
      ASSERT_EQ(codec->width(), 32);
      ASSERT_EQ(codec->height(), 24);
      EXPECT_EQ(static_cast<int>(codec->orientation()), c.orientation);
      const auto info = ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied);
      std::vector<uint8_t> pixels(info.rowBytes() * 24);
      ASSERT_TRUE(codec->readPixels(info, pixels.data()));
      ASSERT_EQ(expected.size(), pixels.size());
      EXPECT_LE(maxDifference(pixels.data(), expected.data(), pixels.size()), c.tolerance);
    }
  }
}

// Decodes converted into sRGB match ImageMagick's profile conversion (lcms on both sides, but ours
// goes through our colour spaces or, for CMYK, the embedded profile).
TEST(ImageCodecTest, ColorManagedFixturesMatchImageMagick) {
  struct Case {
    const char* file;
    const char* expected;
    int tolerance;
  };
  const Case cases[] = {
      {"iccp.png", "iccp.png.srgb.expected.rgba", 2},
      {"cmyk_icc.jpg", "cmyk_icc.jpg.expected.rgba", 6},
      {"ycck_icc.jpg", "ycck_icc.jpg.expected.rgba", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto codec = ImageCodec::MakeFrom(codecFixture(c.file));
    ASSERT_NE(codec, nullptr);
    const auto info =
        ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, ColorSpace::MakeSRGB());
    std::vector<uint8_t> pixels(info.rowBytes() * 24);
    ASSERT_TRUE(codec->readPixels(info, pixels.data()));
    const auto expected = readFileBytes(codecFixture(c.expected));
    ASSERT_EQ(expected.size(), pixels.size());
    EXPECT_LE(maxDifference(pixels.data(), expected.data(), pixels.size()), c.tolerance);
  }
}

TEST(ImageCodecTest, RejectsNothingDecodable) {
  EXPECT_EQ(ImageCodec::MakeFrom(std::string()), nullptr);
  EXPECT_EQ(ImageCodec::MakeFrom(std::shared_ptr<Data>()), nullptr);
  EXPECT_EQ(ImageCodec::MakeFrom(Data::MakeEmpty()), nullptr);
  EXPECT_EQ(ImageCodec::MakeFrom(Data::MakeWithCopy("not an image at all", 19)), nullptr);
  EXPECT_EQ(ImageCodec::MakeFrom(codecFixture("missing.png")), nullptr);
}

// A 14-byte PNG file is not sniffed (only longer files are) and the system codec refuses it; the
// same bytes as a block are recognised as PNG (and then fail as a truncated PNG).
TEST(ImageCodecTest, FourteenBytePngIsOnlySniffedAsData) {
  const auto png = readFileBytes(codecFixture("rgba.png"));
  auto head = Data::MakeWithCopy(png.data(), 14);
  EXPECT_TRUE(PngCodec::IsPng(head));
  const auto path = testing::tempPath("fourteen.png");
  testing::writeFileBytes(path, png.data(), 14);
  EXPECT_EQ(ImageCodec::MakeFrom(path), nullptr);
  std::filesystem::remove(path);
}

TEST(ImageCodecTest, PathCacheSharesLiveCodecsOnly) {
  const auto path = codecFixture("rgb24.bmp");
  auto first = ImageCodec::MakeFrom(path);
  auto second = ImageCodec::MakeFrom(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first.get(), second.get());
  std::weak_ptr<ImageCodec> weak = first;
  first.reset();
  second.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(CodecCache::find(path), nullptr);
  auto third = ImageCodec::MakeFrom(path);
  ASSERT_NE(third, nullptr);
}

// Dead entries for paths that are never looked up again are swept once the map passes the
// threshold, so the cache stays bounded by the live codecs.
TEST(ImageCodecTest, PathCacheStaysBounded) {
  const auto bytes = readFileBytes(codecFixture("rgb24.bmp"));
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back(testing::tempPath("cache_" + std::to_string(i) + ".bmp"));
    testing::writeFileBytes(paths.back(), bytes.data(), bytes.size());
    ASSERT_NE(ImageCodec::MakeFrom(paths.back()), nullptr);  // released at once
  }
  EXPECT_LE(CodecCache::size(), CodecCache::kPurgeThreshold + 1);
  for (const auto& p : paths) std::filesystem::remove(p);
}

TEST(ImageCodecTest, ScaledDimensionsRoundToNearest) {
  auto codec = PixelBufferCodec::Make(PixelBuffer::Make(101, 33));
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->getScaledDimensions(0.5f), ISize::Make(51, 17));
  EXPECT_EQ(codec->getScaledDimensions(1.0f / 3), ISize::Make(34, 11));
}

// Codecs keep no decoder state: one codec decodes on several threads at once.
TEST(ImageCodecTest, ConcurrentDecodesOfOneCodec) {
  for (const char* file : {"rgba.png", "baseline.jpg", "lossy.webp", "frame.gif"}) {
    auto codec = ImageCodec::MakeFrom(fixtureData(file));
    ASSERT_NE(codec, nullptr);
    const auto info = ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Premultiplied);
    std::vector<std::vector<uint8_t>> results(4, std::vector<uint8_t>(info.rowBytes() * 24));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (auto& result : results) {
      threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
          if (!codec->readPixels(info, result.data())) ++failures;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << file;
    for (const auto& result : results) EXPECT_EQ(result, results[0]) << file;
  }
}

// Smaller destinations are box-filtered from a full decode; 565 goes through a 16-byte aligned
// RGBA temporary and a conversion. Larger destinations are refused.
TEST(ImageCodecTest, ReadPixelsDownsamples) {
  auto codec = ImageCodec::MakeFrom(codecFixture("rgb24.bmp"));
  ASSERT_NE(codec, nullptr);
  const auto expected = readFileBytes(codecFixture("rgb24.bmp.expected.rgba"));
  const auto half = ImageInfo::Make(16, 12, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  std::vector<uint8_t> pixels(half.rowBytes() * 12);
  ASSERT_TRUE(codec->readPixels(half, pixels.data()));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += expected[((2 * y + dy) * 32 + 2 * x + dx) * 4 + c];
        ASSERT_EQ(pixels[(y * 16 + x) * 4 + c], (sum + 2) / 4);
      }
    }
  }
  const auto rgb565 = ImageInfo::Make(16, 12, ColorType::RGB565, AlphaType::Opaque);
  std::vector<uint16_t> small(16 * 12);
  ASSERT_TRUE(codec->readPixels(rgb565, small.data()));
  const uint16_t first = small[0];
  EXPECT_NEAR((first >> 11) & 31, pixels[0] >> 3, 1);
  const auto larger = ImageInfo::Make(33, 24, ColorType::RGBA8888, AlphaType::Premultiplied);
  std::vector<uint8_t> big(larger.rowBytes() * 24);
  EXPECT_FALSE(codec->readPixels(larger, big.data()));
}

TEST(ImageCodecTest, EncodeClampsQualityAndRefusesBadInput) {
  Bitmap bitmap(8, 8);
  ASSERT_FALSE(bitmap.isEmpty());
  {
    Pixmap pixmap(bitmap);
    std::memset(pixmap.writablePixels(), 0x80, pixmap.rowBytes() * 8);
  }
  Pixmap pixmap(static_cast<const Bitmap&>(bitmap));
  auto best = ImageCodec::Encode(pixmap, EncodedFormat::JPEG, 100);
  auto over = ImageCodec::Encode(pixmap, EncodedFormat::JPEG, 150);
  ASSERT_NE(best, nullptr);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(best->size(), over->size());
  EXPECT_EQ(std::memcmp(best->data(), over->data(), best->size()), 0);
  auto worst = ImageCodec::Encode(pixmap, EncodedFormat::JPEG, 0);
  auto under = ImageCodec::Encode(pixmap, EncodedFormat::JPEG, -5);
  ASSERT_NE(under, nullptr);
  EXPECT_EQ(worst->size(), under->size());
  EXPECT_EQ(ImageCodec::Encode(pixmap, static_cast<EncodedFormat>(3), 90), nullptr);
  EXPECT_EQ(ImageCodec::Encode(Pixmap(), EncodedFormat::PNG, 90), nullptr);
}

TEST(ImageCodecTest, HugeHeaderMakesNoCodec) {
  // A valid GIF header claiming 65535 x 65535 pixels (more than the pixel budget).
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x3B};
  EXPECT_EQ(ImageCodec::MakeFrom(Data::MakeWithCopy(gif, sizeof(gif))), nullptr);
  EXPECT_FALSE(ImageCodec::IsValidCodecSize(65535, 65535));
  EXPECT_TRUE(ImageCodec::IsValidCodecSize(16384, 16384));
}

}  // namespace
}  // namespace vexa
