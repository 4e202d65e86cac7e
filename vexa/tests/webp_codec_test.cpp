#include "vexa/src/codec/webp_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vexa/src/codec/exif_orientation.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"
#include "vexa/tests/codec_test_util.h"

namespace vexa {
namespace {

using testing::codecFixture;
using testing::fixtureData;

bool contains(const std::shared_ptr<Data>& data, const char* text) {
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->size()).find(text) !=
         std::string::npos;
}

TEST(WebpCodecTest, Signature) {
  const std::string header = std::string("RIFF\x10\0\0\0WEBPVP", 14);
  EXPECT_TRUE(WebpCodec::IsWebp(Data::MakeWithCopy(header.data(), 14)));
  EXPECT_FALSE(WebpCodec::IsWebp(Data::MakeWithCopy(header.data(), 13)));
  std::string other = header;
  other[12] = 'X';
  EXPECT_FALSE(WebpCodec::IsWebp(Data::MakeWithCopy(other.data(), 14)));
}

// cwebp -lossless -exact keeps the colour under alpha 0, and so does our unpremultiplied decode.
TEST(WebpCodecTest, LosslessKeepsColourUnderTransparentPixels) {
  auto codec = WebpCodec::MakeFrom(fixtureData("lossless_exact.webp"));
  ASSERT_NE(codec, nullptr);
  std::vector<uint8_t> pixels(32 * 24 * 4);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                pixels.data()));
  EXPECT_EQ(pixels, testing::readFileBytes(codecFixture("lossless_exact.source.rgba")));
}

TEST(WebpCodecTest, EncodeLosslessAndLossy) {
  auto source = testing::readFileBytes(codecFixture("lossless_exact.source.rgba"));
  const auto info = ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  Pixmap pixmap(info, static_cast<const void*>(source.data()));
  auto lossless = WebpCodec::Encode(pixmap, 100);
  ASSERT_NE(lossless, nullptr);
  EXPECT_TRUE(contains(lossless, "VP8L"));
  EXPECT_FALSE(contains(lossless, "ICCP"));
  std::vector<uint8_t> decoded(source.size());
  ASSERT_TRUE(WebpCodec::MakeFrom(lossless)->readPixels(info, decoded.data()));
  EXPECT_EQ(decoded, source);
  auto lossy = WebpCodec::Encode(pixmap, 99);
  ASSERT_NE(lossy, nullptr);
  EXPECT_TRUE(contains(lossy, "VP8 "));
}

// Premultiplied destinations use libwebp's premultiplied modes; 565 goes through a temporary.
TEST(WebpCodecTest, DecodeModes) {
  auto codec = WebpCodec::MakeFrom(fixtureData("lossless_exact.webp"));
  std::vector<uint8_t> unpremul(32 * 24 * 4), premul(32 * 24 * 4);
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                unpremul.data()));
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::BGRA8888, AlphaType::Premultiplied),
                                premul.data()));
  for (size_t i = 0; i < unpremul.size(); i += 4) {
    const int a = unpremul[i + 3];
    ASSERT_EQ(premul[i + 3], a);
    ASSERT_NEAR(premul[i + 2], unpremul[i] * a / 255.0, 1.0) << i;
    ASSERT_NEAR(premul[i], unpremul[i + 2] * a / 255.0, 1.0) << i;
  }
  std::vector<uint8_t> alpha(32 * 24);
  ASSERT_TRUE(
      codec->readPixels(ImageInfo::Make(32, 24, ColorType::Alpha8, AlphaType::Premultiplied), alpha.data()));
  for (size_t i = 0; i < alpha.size(); ++i) ASSERT_EQ(alpha[i], unpremul[i * 4 + 3]);
  std::vector<uint16_t> rgb565(32 * 24);
  ASSERT_TRUE(codec->readPixels(
      ImageInfo::Make(32, 24, ColorType::RGB565, AlphaType::Opaque, 0, ColorSpace::MakeDisplayP3()),
      rgb565.data()));
}

TEST(WebpCodecTest, ColourSpaceBecomesAnIccpChunk) {
  std::vector<uint8_t> pixels(8 * 8 * 4, 0x7F);
  const auto info =
      ImageInfo::Make(8, 8, ColorType::RGBA8888, AlphaType::Opaque, 0, ColorSpace::MakeDisplayP3());
  auto encoded = WebpCodec::Encode(Pixmap(info, static_cast<const void*>(pixels.data())), 80);
  ASSERT_NE(encoded, nullptr);
  EXPECT_TRUE(contains(encoded, "ICCP"));
  auto codec = WebpCodec::MakeFrom(encoded);
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(codec->colorSpace()->toXYZD50Matrix(), NamedGamut::kDisplayP3));

  if (!testing::haveTool("dwebp")) GTEST_SKIP() << "dwebp missing";
  const auto path = testing::tempPath("encoded.webp");
  testing::writeFileBytes(path, encoded->data(), encoded->size());
  std::string output;
  EXPECT_EQ(testing::runTool("dwebp " + path + " -o /dev/null", &output), 0) << output;
  if (testing::haveTool("webpinfo")) {
    EXPECT_EQ(testing::runTool("webpinfo " + path, &output), 0) << output;
    EXPECT_NE(output.find("ICCP: 1"), std::string::npos) << output;
  }
  std::filesystem::remove(path);
}

TEST(WebpCodecTest, PathCodecFailsOnceTheFileIsGone) {
  const auto bytes = testing::readFileBytes(codecFixture("lossy.webp"));
  const auto path = testing::tempPath("gone.webp");
  testing::writeFileBytes(path, bytes.data(), bytes.size());
  auto codec = WebpCodec::MakeFrom(path);
  ASSERT_NE(codec, nullptr);
  std::filesystem::remove(path);
  std::vector<uint8_t> pixels(32 * 24 * 4);
  EXPECT_FALSE(codec->readPixels(ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Premultiplied),
                                 pixels.data()));
}

TEST(WebpImageInfoTest, FileAndMemoryReaders) {
  // 1 x 1 lossless stores 0 in both 14-bit fields.
  const uint8_t pixel[4] = {1, 2, 3, 255};
  auto tiny = WebpCodec::Encode(Pixmap(ImageInfo::Make(1, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                                       static_cast<const void*>(pixel)),
                                100);
  const auto path = testing::tempPath("tiny.webp");
  testing::writeFileBytes(path, tiny->data(), tiny->size());
  auto info = WebpCodec::ReadImageInfo(path);
  EXPECT_EQ(info.width, 1);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(info.colorSpace, nullptr);  // no ICCP: the file reader reports none
  EXPECT_NE(WebpCodec::ReadImageInfoFromData(tiny->data(), tiny->size()).colorSpace, nullptr);
  std::filesystem::remove(path);

  // VP8X gives the canvas size even though a VP8 chunk follows; EXIF gives orientation 6.
  info = WebpCodec::ReadImageInfo(codecFixture("exif6.webp"));
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 24);
  EXPECT_EQ(info.orientation, 6);
  EXPECT_EQ(WebpCodec::ReadImageInfo(codecFixture("missing.webp")).width, 0);

  // A file cut a few bytes into the end of its VP8 payload still gives its size from the chunk
  // header; one cut before the frame header gives none.
  const auto lossy = testing::readFileBytes(codecFixture("lossy.webp"));
  const auto cutPath = testing::tempPath("cut.webp");
  testing::writeFileBytes(cutPath, lossy.data(), lossy.size() - 6);
  info = WebpCodec::ReadImageInfo(cutPath);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 24);
  testing::writeFileBytes(cutPath, lossy.data(), 24);
  EXPECT_EQ(WebpCodec::ReadImageInfo(cutPath).width, 0);
  std::filesystem::remove(cutPath);

  // A canvas of 2^29 pixels is refused by the memory reader.
  std::string vp8x = std::string("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\0\0\0\0", 20);
  const uint32_t w = 32768 - 1, h = 16384 - 1;
  vp8x += std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), 0,
                      static_cast<char>(h & 0xFF), static_cast<char>(h >> 8), 0};
  const uint32_t riff = static_cast<uint32_t>(vp8x.size() - 8);
  std::memcpy(vp8x.data() + 4, &riff, 4);
  EXPECT_EQ(WebpCodec::ReadImageInfoFromData(vp8x.data(), vp8x.size()).width, 0);
  EXPECT_EQ(WebpCodec::ReadImageInfoFromData(nullptr, 0).width, 0);
}

TEST(WebpImageInfoTest, ExifOrientationParsing) {
  struct Case {
    std::string block;
    int expected;
  };
  const std::string be6 = std::string("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 22);
  const std::string le3 = std::string("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x03\0\0\0", 22);
  std::string nine = be6;
  nine[19] = 9;
  const Case cases[] = {{be6, 6},
                        {le3, 3},
                        {nine, 1},
                        {be6.substr(0, 7), 1},
                        {"XX" + be6.substr(2), 1},
                        {be6.substr(0, 20), 1}};
  for (const Case& c : cases) {
    int32_t orientation = 1;
    ParseExifOrientation(reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size(), &orientation);
    EXPECT_EQ(orientation, c.expected);
  }
}

}  // namespace
}  // namespace vexa
