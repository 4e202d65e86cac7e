#include "vexa/src/codec/native_codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>

#include <vector>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/tests/codec_test_util.h"

namespace vexa {
namespace {

using testing::codecFixture;
using testing::fixtureData;

TEST(NativeCodecTest, FormatsAndMetadata) {
  struct Case {
    const char* file;
    NativeCodec::Format format;
    int orientation;
    bool srgb;
  };
  const Case cases[] = {
      {"frame.gif", NativeCodec::Format::GIF, 1, true},   {"rgb24.bmp", NativeCodec::Format::BMP, 1, true},
      {"rgba32.bmp", NativeCodec::Format::BMP, 1, true},  {"rgb.tiff", NativeCodec::Format::TIFF, 1, true},
      {"orient6.tiff", NativeCodec::Format::TIFF, 6, true}, {"icc.tiff", NativeCodec::Format::TIFF, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto codec = std::static_pointer_cast<NativeCodec>(NativeCodec::MakeFrom(codecFixture(c.file)));
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->format(), c.format);
    EXPECT_EQ(static_cast<int>(codec->orientation()), c.orientation);
    EXPECT_EQ(codec->colorSpace() == nullptr || ColorSpace::Equals(codec->colorSpace(), ColorSpace::MakeSRGB()), c.srgb);
  }
  EXPECT_EQ(NativeCodec::MakeFrom(fixtureData("rgba.png")), nullptr);
}

// Grey and alpha destinations get the grey level; 565 goes through a BGRA temporary.
TEST(NativeCodecTest, DestinationLayouts) {
  auto codec = NativeCodec::MakeFrom(fixtureData("rgb24.bmp"));
  ASSERT_NE(codec, nullptr);
  const auto expected = testing::readFileBytes(codecFixture("rgb24.bmp.expected.rgba"));
  std::vector<uint8_t> gray(32 * 24), alpha(32 * 24);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::Gray_8, AlphaType::Opaque), gray.data()));
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::ALPHA_8, AlphaType::Premultiplied), alpha.data()));
  EXPECT_EQ(gray, alpha);
  for (size_t i = 0; i < gray.size(); ++i) {
    const double luma = 0.299 * expected[i * 4] + 0.587 * expected[i * 4 + 1] + 0.114 * expected[i * 4 + 2];
    ASSERT_NEAR(gray[i], luma, 1.5) << i;
  }
  std::vector<uint16_t> rgb565(32 * 24);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGB_565, AlphaType::Opaque), rgb565.data()));
  for (size_t i = 0; i < rgb565.size(); ++i) ASSERT_NEAR(rgb565[i] >> 11, expected[i * 4] >> 3, 1);
}

// A TIFF without an orientation tag takes tiff:Orientation from its XMP packet; values outside
// 1..8 mean 1.
TEST(NativeCodecTest, XmpOrientationOfTiff) {
  struct Case {
    std::string xmp;
    int expected;
  };
  const Case cases[] = {
      {"<x:xmpmeta><rdf:Description tiff:Orientation=\"3\"/></x:xmpmeta>", 3},
      {"<x:xmpmeta><tiff:Orientation>8</tiff:Orientation></x:xmpmeta>", 8},
      {"<x:xmpmeta><tiff:Orientation>9</tiff:Orientation></x:xmpmeta>", 1},
  };
  for (const Case& c : cases) {
    const auto path = testing::tempPath("xmp.tiff");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(c.xmp.size()), c.xmp.data());
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    TIFFWriteScanline(tiff, row, 0, 0);
    TIFFClose(tiff);
    auto codec = NativeCodec::MakeFrom(path);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(static_cast<int>(codec->orientation()), c.expected) << c.xmp;
    std::filesystem::remove(path);
  }
}

// A codec made from bytes keeps working after the caller drops its reference to them.
TEST(NativeCodecTest, KeepsItsBytes) {
  auto data = fixtureData("frame.gif");
  auto codec = NativeCodec::MakeFrom(data);
  data.reset();
  std::vector<uint8_t> pixels(32 * 24 * 4);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA_8888, AlphaType::Unpremultiplied), pixels.data()));
  EXPECT_EQ(pixels, testing::readFileBytes(codecFixture("frame.gif.expected.rgba")));
}

TEST(NativeCodecTest, TruncatedFilesAreRefused) {
  for (const char* file : {"rgb24.bmp", "frame.gif", "rgb.tiff"}) {
    auto bytes = testing::readFileBytes(codecFixture(file));
    auto truncated = NativeCodec::MakeFrom(Data::MakeWithCopy(bytes.data(), bytes.size() / 2));
    if (truncated == nullptr) continue;  // the header already failed
    std::vector<uint8_t> pixels(32 * 24 * 4);
    EXPECT_FALSE(truncated->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA_8888, AlphaType::Premultiplied),
                                       pixels.data()))
        << file;
  }
}

}  // namespace
}  // namespace vexa
