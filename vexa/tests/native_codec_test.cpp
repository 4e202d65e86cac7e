#include "vexa/src/codec/native_codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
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
      {"frame.gif", NativeCodec::Format::GIF, 1, true},     {"rgb24.bmp", NativeCodec::Format::BMP, 1, true},
      {"rgba32.bmp", NativeCodec::Format::BMP, 1, true},    {"rgb.tiff", NativeCodec::Format::TIFF, 1, true},
      {"orient6.tiff", NativeCodec::Format::TIFF, 6, true}, {"icc.tiff", NativeCodec::Format::TIFF, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto codec = std::static_pointer_cast<NativeCodec>(NativeCodec::MakeFrom(codecFixture(c.file)));
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->format(), c.format);
    EXPECT_EQ(static_cast<int>(codec->orientation()), c.orientation);
    EXPECT_EQ(
        codec->colorSpace() == nullptr || ColorSpace::Equals(codec->colorSpace(), ColorSpace::MakeSRGB()),
        c.srgb);
  }
  EXPECT_EQ(NativeCodec::MakeFrom(fixtureData("rgba.png")), nullptr);
}

// Grey and alpha destinations get the grey level; 565 goes through a BGRA temporary.
TEST(NativeCodecTest, DestinationLayouts) {
  auto codec = NativeCodec::MakeFrom(fixtureData("rgb24.bmp"));
  ASSERT_NE(codec, nullptr);
  const auto expected = testing::readFileBytes(codecFixture("rgb24.bmp.expected.rgba"));
  std::vector<uint8_t> gray(32 * 24), alpha(32 * 24);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::Gray8, AlphaType::Opaque), gray.data()));
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::Alpha8, AlphaType::Premultiplied), alpha.data()));
  EXPECT_EQ(gray, alpha);
  for (size_t i = 0; i < gray.size(); ++i) {
    const double luma = 0.299 * expected[i * 4] + 0.587 * expected[i * 4 + 1] + 0.114 * expected[i * 4 + 2];
    ASSERT_NEAR(gray[i], luma, 1.5) << i;
  }
  std::vector<uint16_t> rgb565(32 * 24);
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGB565, AlphaType::Opaque), rgb565.data()));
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
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                pixels.data()));
  EXPECT_EQ(pixels, testing::readFileBytes(codecFixture("frame.gif.expected.rgba")));
}

// A 4 x 2 BI_RLE4 bitmap: an encoded run on the bottom row, an absolute run on the top one.
TEST(NativeCodecTest, RunLengthFourBit) {
  const uint8_t rle[] = {0x04, 0x01, 0x00, 0x00,  // run of 4: indices 0 1 0 1, end of line
                         0x00, 0x04, 0x10, 0x01,  // absolute 4: indices 1 0 0 1
                         0x00, 0x01};             // end of bitmap
  std::vector<uint8_t> bmp(14 + 40 + 8);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(10, static_cast<uint32_t>(bmp.size()));
  put32(14, 40);
  put32(18, 4);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 4;
  put32(30, 2);                                              // BI_RLE4
  put32(46, 2);                                              // two palette entries
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 128, 64, 0};  // black, then B 255 G 128 R 64
  std::memcpy(&bmp[54], palette, 8);
  bmp.insert(bmp.end(), rle, rle + sizeof(rle));
  put32(2, static_cast<uint32_t>(bmp.size()));
  auto codec = NativeCodec::MakeFrom(Data::MakeWithCopy(bmp.data(), bmp.size()));
  ASSERT_NE(codec, nullptr);
  std::vector<uint8_t> pixels(4 * 2 * 4);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(4, 2, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                pixels.data()));
  const int top[4] = {1, 0, 0, 1};
  const int bottom[4] = {0, 1, 0, 1};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(pixels[x * 4], top[x] ? 64 : 0) << x;
    EXPECT_EQ(pixels[(4 + x) * 4 + 2], bottom[x] ? 255 : 0) << x;
  }
  // Without its end-of-bitmap code the data is incomplete.
  auto truncated = NativeCodec::MakeFrom(Data::MakeWithCopy(bmp.data(), bmp.size() - 4));
  ASSERT_NE(truncated, nullptr);
  EXPECT_FALSE(truncated->readPixels(ImageInfo::Make(4, 2, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                     pixels.data()));
}

TEST(NativeCodecTest, TruncatedFilesAreRefused) {
  for (const char* file : {"rgb24.bmp", "frame.gif", "rgb.tiff"}) {
    auto bytes = testing::readFileBytes(codecFixture(file));
    auto truncated = NativeCodec::MakeFrom(Data::MakeWithCopy(bytes.data(), bytes.size() / 2));
    if (truncated == nullptr) continue;  // the header already failed
    std::vector<uint8_t> pixels(32 * 24 * 4);
    EXPECT_FALSE(truncated->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Premultiplied),
                                       pixels.data()))
        << file;
  }
}

}  // namespace
}  // namespace vexa
