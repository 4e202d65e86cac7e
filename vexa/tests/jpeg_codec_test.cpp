#include "vexa/src/codec/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"
#include "vexa/tests/codec_test_util.h"

namespace vexa {
namespace {

using testing::codecFixture;
using testing::fixtureData;

std::shared_ptr<Data> encodeGray(int width, int height) {
  std::vector<uint8_t> gray(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7);
  return JpegCodec::Encode(Pixmap(ImageInfo::Make(width, height, ColorType::Gray8, AlphaType::Opaque),
                                  static_cast<const void*>(gray.data())),
                           90);
}

// baseline.jpg with APP segments inserted after SOI.
std::shared_ptr<Data> withSegments(const std::string& segments) {
  const auto jpeg = testing::readFileBytes(codecFixture("baseline.jpg"));
  std::string bytes(jpeg.begin(), jpeg.end());
  bytes.insert(2, segments);
  return Data::MakeWithCopy(bytes.data(), bytes.size());
}

std::string segment(uint8_t marker, const std::string& payload) {
  const size_t length = payload.size() + 2;
  return std::string("\xFF", 1) + static_cast<char>(marker) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + payload;
}

TEST(JpegCodecTest, Signature) {
  const uint8_t three[] = {0xFF, 0xD8, 0xFF};
  EXPECT_TRUE(JpegCodec::IsJpeg(Data::MakeWithCopy(three, 3)));
  EXPECT_FALSE(JpegCodec::IsJpeg(Data::MakeWithCopy(three, 2)));
}

TEST(JpegCodecTest, ScaledDimensions) {
  auto codec = JpegCodec::MakeFrom(encodeGray(1000, 750));
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->getScaledDimensions(0.5f), ISize::Make(500, 375));
  EXPECT_EQ(codec->getScaledDimensions(0.3f), ISize::Make(300, 225));
  auto odd = JpegCodec::MakeFrom(encodeGray(1001, 751));
  EXPECT_EQ(odd->getScaledDimensions(0.125f), ISize::Make(126, 94));
}

// A 250 x 188 destination of a 1000 x 750 JPEG is decoded straight at 2/8 by libjpeg.
TEST(JpegCodecTest, DctScaledRead) {
  auto codec = std::static_pointer_cast<JpegCodec>(JpegCodec::MakeFrom(encodeGray(1000, 750)));
  const auto info = ImageInfo::Make(250, 188, ColorType::Gray8, AlphaType::Opaque);
  std::vector<uint8_t> viaRead(info.rowBytes() * 188), direct(info.rowBytes() * 188);
  ASSERT_TRUE(codec->readPixels(info, viaRead.data()));
  ASSERT_TRUE(codec->readScaledPixels(ColorType::Gray8, AlphaType::Opaque, info.rowBytes(), direct.data(), 2,
                                      nullptr));
  EXPECT_EQ(viaRead, direct);
}

TEST(JpegCodecTest, ExifOrientation) {
  for (int o : {1, 3, 6, 8}) {
    auto codec = JpegCodec::MakeFrom(fixtureData("exif" + std::to_string(o) + ".jpg"));
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(static_cast<int>(codec->orientation()), o);
  }
  EXPECT_EQ(JpegCodec::MakeFrom(fixtureData("baseline.jpg"))->orientation(), Orientation::TopLeft);
  // Orientation 9 is ignored.
  const std::string tiff =
      std::string("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x09\0\0\0\0\0\0", 26);
  auto nine = JpegCodec::MakeFrom(withSegments(segment(0xE1, std::string("Exif\0\0", 6) + tiff)));
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->orientation(), Orientation::TopLeft);
}

// An ICC profile split over two APP2 markers is joined in marker order.
TEST(JpegCodecTest, IccProfileOverTwoMarkers) {
  const auto p3 = testing::readFileBytes(codecFixture("p3.icc"));
  const size_t half = p3.size() / 2;
  const std::string prefix1 = std::string("ICC_PROFILE\0\x01\x02", 14);
  const std::string prefix2 = std::string("ICC_PROFILE\0\x02\x02", 14);
  auto codec =
      JpegCodec::MakeFrom(withSegments(segment(0xE2, prefix1 + std::string(p3.begin(), p3.begin() + half)) +
                                       segment(0xE2, prefix2 + std::string(p3.begin() + half, p3.end()))));
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(codec->colorSpace()->toXYZD50Matrix(), NamedGamut::kDisplayP3));
}

TEST(JpegCodecTest, AlphaAndCmykDestinations) {
  auto codec = JpegCodec::MakeFrom(fixtureData("baseline.jpg"));
  std::vector<uint8_t> alpha(32 * 24, 0);
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::Alpha8, AlphaType::Premultiplied), alpha.data()));
  for (uint8_t a : alpha) ASSERT_EQ(a, 0xFF);

  // 565 straight from libjpeg agrees with the RGBA decode (within its dithering).
  std::vector<uint8_t> baseline(32 * 24 * 4);
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Opaque), baseline.data()));
  std::vector<uint16_t> direct565(32 * 24);
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGB565, AlphaType::Opaque), direct565.data()));
  for (size_t i = 0; i < direct565.size(); ++i) {
    ASSERT_NEAR(direct565[i] >> 11, baseline[i * 4] >> 3, 2) << i;
    ASSERT_NEAR((direct565[i] >> 5) & 63, baseline[i * 4 + 1] >> 2, 2) << i;
  }

  // CMYK into 565 goes through the intermediate bitmap and agrees with the RGBA decode.
  auto cmyk = JpegCodec::MakeFrom(fixtureData("cmyk.jpg"));
  std::vector<uint8_t> rgba(32 * 24 * 4);
  ASSERT_TRUE(cmyk->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Opaque), rgba.data()));
  std::vector<uint16_t> rgb565(32 * 24);
  ASSERT_TRUE(cmyk->readPixels(ImageInfo::Make(32, 24, ColorType::RGB565, AlphaType::Opaque), rgb565.data()));
  for (size_t i = 0; i < rgb565.size(); ++i) {
    ASSERT_NEAR(rgb565[i] >> 11, rgba[i * 4] >> 3, 1) << i;
    ASSERT_NEAR(rgb565[i] & 31, rgba[i * 4 + 2] >> 3, 1) << i;
  }
}

// BGRA in, RGBA out: colours stay in order; the file carries the colour space's profile and
// passes djpeg and ImageMagick.
TEST(JpegCodecTest, EncodeRoundTripAndRealTools) {
  std::vector<uint8_t> bgra(16 * 8 * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = 200;
    bgra[i + 1] = 100;
    bgra[i + 2] = 30;
    bgra[i + 3] = 255;
  }
  const auto info =
      ImageInfo::Make(16, 8, ColorType::BGRA8888, AlphaType::Opaque, 0, ColorSpace::MakeDisplayP3());
  auto encoded = JpegCodec::Encode(Pixmap(info, static_cast<const void*>(bgra.data())), 95);
  ASSERT_NE(encoded, nullptr);
  auto codec = JpegCodec::MakeFrom(encoded);
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(codec->colorSpace()->toXYZD50Matrix(), NamedGamut::kDisplayP3));
  std::vector<uint8_t> rgba(16 * 8 * 4);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(16, 8, ColorType::RGBA8888, AlphaType::Opaque), rgba.data()));
  EXPECT_NEAR(rgba[0], 30, 3);
  EXPECT_NEAR(rgba[1], 100, 3);
  EXPECT_NEAR(rgba[2], 200, 3);

  if (!testing::haveTool("djpeg") || !testing::haveTool("identify")) GTEST_SKIP() << "djpeg/identify missing";
  const auto path = testing::tempPath("encoded.jpg");
  testing::writeFileBytes(path, encoded->data(), encoded->size());
  std::string output;
  EXPECT_EQ(testing::runTool("djpeg -ppm " + path + " > /dev/null", &output), 0) << output;
  EXPECT_EQ(output, "");  // no warnings either
  EXPECT_EQ(testing::runTool("identify -verbose " + path, &output), 0);
  EXPECT_NE(output.find("Profile-icc"), std::string::npos);
  EXPECT_NE(output.find("Geometry: 16x8"), std::string::npos);
  std::filesystem::remove(path);
}

TEST(JpegCodecTest, HugeHeaderIsRefused) {
  auto jpeg = testing::readFileBytes(codecFixture("baseline.jpg"));
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;  // 65000 x 65000
      break;
    }
  }
  EXPECT_EQ(JpegCodec::MakeFrom(Data::MakeWithCopy(jpeg.data(), jpeg.size())), nullptr);
}

// libjpeg errors end the operation, not the process.
TEST(JpegCodecTest, CorruptJpegFailsCleanly) {
  auto jpeg = testing::readFileBytes(codecFixture("baseline.jpg"));
  // Make every Huffman table claim 255 codes of each length: "bogus Huffman table".
  for (size_t i = 0; i + 4 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
      for (size_t k = 0; k < 16; ++k) jpeg[i + 5 + k] = 0xFF;
    }
  }
  EXPECT_EQ(JpegCodec::MakeFrom(Data::MakeWithCopy(jpeg.data(), jpeg.size())), nullptr);

  const auto good = testing::readFileBytes(codecFixture("baseline.jpg"));
  const auto path = testing::tempPath("corrupt.jpg");
  testing::writeFileBytes(path, good.data(), good.size());
  auto codec = JpegCodec::MakeFrom(path);
  ASSERT_NE(codec, nullptr);
  testing::writeFileBytes(path, jpeg.data(), jpeg.size());
  std::vector<uint8_t> pixels(32 * 24 * 4);
  EXPECT_FALSE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Opaque), pixels.data()));
  // A file of another size is refused rather than decoded past the destination.
  auto bigger = encodeGray(64, 48);
  testing::writeFileBytes(path, bigger->data(), bigger->size());
  EXPECT_FALSE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Opaque), pixels.data()));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vexa
