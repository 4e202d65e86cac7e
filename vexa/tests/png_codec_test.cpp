#include "vexa/src/codec/png_codec.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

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

std::string chunk(const char* type, const std::string& payload) {
  std::string out;
  const uint32_t length = static_cast<uint32_t>(payload.size());
  out += static_cast<char>(length >> 24);
  out += static_cast<char>(length >> 16);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length);
  out += std::string(type, 4) + payload;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
  return out;
}

// rgba.png with extra chunks placed right after IHDR.
std::shared_ptr<Data> withChunks(const std::string& extra) {
  const auto png = testing::readFileBytes(codecFixture("rgba.png"));
  std::string bytes(png.begin(), png.end());
  bytes.insert(8 + 25, extra);
  return Data::MakeWithCopy(bytes.data(), bytes.size());
}

std::string iccpChunk(const std::vector<uint8_t>& profile) {
  uLongf size = compressBound(profile.size());
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size, profile.data(), profile.size());
  compressed.resize(size);
  return chunk("iCCP", std::string("P3\0\0", 4) + compressed);
}

TEST(PngCodecTest, Signature) {
  const auto png = testing::readFileBytes(codecFixture("rgba.png"));
  EXPECT_TRUE(PngCodec::IsPng(Data::MakeWithCopy(png.data(), 8)));
  EXPECT_FALSE(PngCodec::IsPng(Data::MakeWithCopy(png.data(), 7)));
  EXPECT_FALSE(PngCodec::IsPng(nullptr));
}

TEST(PngCodecTest, ColorSpaceChunks) {
  const auto p3 = ColorSpace::MakeDisplayP3();
  auto gamma = PngCodec::MakeFrom(fixtureData("gama.png"));
  ASSERT_NE(gamma, nullptr);
  ASSERT_NE(gamma->colorSpace(), nullptr);
  EXPECT_NEAR(gamma->colorSpace()->transferFunction().g, 1 / 0.45455f, 1e-3);
  EXPECT_TRUE(GamutAlmostEqual(gamma->colorSpace()->toXYZD50Matrix(), NamedGamut::kSRGB));

  auto chrm = PngCodec::MakeFrom(fixtureData("gama_chrm.png"));
  ASSERT_NE(chrm, nullptr);
  EXPECT_FALSE(GamutAlmostEqual(chrm->colorSpace()->toXYZD50Matrix(), NamedGamut::kSRGB));

  auto iccp = PngCodec::MakeFrom(fixtureData("iccp.png"));
  ASSERT_NE(iccp, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(iccp->colorSpace()->toXYZD50Matrix(), NamedGamut::kDisplayP3));

  auto plain = PngCodec::MakeFrom(fixtureData("rgba.png"));
  EXPECT_TRUE(ColorSpace::Equals(plain->colorSpace(), ColorSpace::MakeSRGB()));
}

// cICP (read as an unknown chunk) wins over iCCP when its colour space is supported.
TEST(PngCodecTest, CicpBeforeIccp) {
  const auto profile = testing::readFileBytes(codecFixture("srgb.icc"));
  const std::string p3Cicp = chunk("cICP", std::string("\x0C\x0D\x00\x01", 4));
  auto codec = PngCodec::MakeFrom(withChunks(p3Cicp + iccpChunk(profile)));
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(codec->colorSpace()->toXYZD50Matrix(), NamedGamut::kDisplayP3));
  const std::string unsupported = chunk("cICP", std::string("\x02\x0D\x00\x01", 4));
  codec = PngCodec::MakeFrom(withChunks(unsupported + iccpChunk(profile)));
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(ColorSpace::Equals(codec->colorSpace(), ColorSpace::MakeSRGB()));
  const std::string limitedRange = chunk("cICP", std::string("\x0C\x0D\x00\x00", 4));
  codec = PngCodec::MakeFrom(withChunks(limitedRange));
  EXPECT_TRUE(ColorSpace::Equals(codec->colorSpace(), ColorSpace::MakeSRGB()));
}

// An RGB profile made only of a lookup table (no curves and matrix) cannot be used: the PNG is
// sRGB even though it also carries gAMA and cHRM.
TEST(PngCodecTest, UnusableIccpMeansSrgb) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, lut);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  ASSERT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  cmsPipelineFree(lut);
  cmsCloseProfile(profile);
  ASSERT_EQ(ColorSpace::MakeFromICC(bytes.data(), bytes.size()), nullptr);
  const auto chrm = testing::readFileBytes(codecFixture("gama_chrm.png"));
  // gAMA and cHRM of gama_chrm.png sit right after its IHDR.
  const std::string gamaChrm(chrm.begin() + 33, chrm.begin() + 33 + 16 + 44);
  auto codec = PngCodec::MakeFrom(withChunks(gamaChrm + iccpChunk(bytes)));
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(ColorSpace::Equals(codec->colorSpace(), ColorSpace::MakeSRGB()));
  // Without the profile the same chunks give their own colour space.
  auto without = PngCodec::MakeFrom(withChunks(gamaChrm));
  EXPECT_FALSE(ColorSpace::Equals(without->colorSpace(), ColorSpace::MakeSRGB()));
}

// A header claiming more pixels than the decode budget makes no codec (nothing is allocated).
TEST(PngCodecTest, HugeHeaderIsRefused) {
  const std::string ihdr =
      std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0\x08\x06\x00\x00\x00", 13);  // 100000^2
  const std::string png =
      std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
  EXPECT_EQ(PngCodec::MakeFrom(Data::MakeWithCopy(png.data(), png.size())), nullptr);
  const std::string small = std::string("\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06\x00\x00\x00", 13);
  const std::string ok =
      std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", small) + chunk("IDAT", "") + chunk("IEND", "");
  EXPECT_NE(PngCodec::MakeFrom(Data::MakeWithCopy(ok.data(), ok.size())), nullptr);
}

TEST(PngCodecTest, AlphaOnlyRoundTrip) {
  const uint8_t alpha[6] = {0, 40, 80, 120, 200, 255};
  Pixmap pixmap(ImageInfo::Make(3, 2, ColorType::Alpha8, AlphaType::Premultiplied),
                static_cast<const void*>(alpha));
  auto encoded = PngCodec::Encode(pixmap);
  ASSERT_NE(encoded, nullptr);
  auto codec = PngCodec::MakeFrom(encoded);
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(codec->isAlphaOnly());
  uint8_t decoded[6] = {};
  ASSERT_TRUE(codec->readPixels(ImageInfo::Make(3, 2, ColorType::Alpha8, AlphaType::Premultiplied), decoded));
  EXPECT_EQ(std::memcmp(decoded, alpha, 6), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded->bytes()), encoded->size()).find("iCCP"),
            std::string::npos);
}

// Premultiplied input is written unpremultiplied, BGRA in R, G, B, A order; an explicit colour
// space (sRGB included) adds iCCP "VEXA", none adds nothing.
TEST(PngCodecTest, EncodeLayoutsAndProfiles) {
  const uint8_t bgraPremul[4] = {20, 40, 60, 128};  // B, G, R, A
  Pixmap pixmap(ImageInfo::Make(1, 1, ColorType::BGRA8888, AlphaType::Premultiplied),
                static_cast<const void*>(bgraPremul));
  auto encoded = PngCodec::Encode(pixmap);
  ASSERT_NE(encoded, nullptr);
  const std::string text(reinterpret_cast<const char*>(encoded->bytes()), encoded->size());
  EXPECT_EQ(text.find("iCCP"), std::string::npos);
  uint8_t rgba[4] = {};
  ASSERT_TRUE(PngCodec::MakeFrom(encoded)->readPixels(
      ImageInfo::Make(1, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied), rgba));
  EXPECT_NEAR(rgba[0], 60 * 255 / 128, 1);
  EXPECT_NEAR(rgba[1], 40 * 255 / 128, 1);
  EXPECT_NEAR(rgba[2], 20 * 255 / 128, 1);
  EXPECT_EQ(rgba[3], 128);

  Pixmap srgb(
      ImageInfo::Make(1, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, ColorSpace::MakeSRGB()),
      static_cast<const void*>(rgba));
  auto tagged = PngCodec::Encode(srgb);
  ASSERT_NE(tagged, nullptr);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(tagged->bytes()), tagged->size()).find("iCCPVEXA"),
            std::string::npos);
}

// What we write passes pngcheck and ImageMagick, profile included.
TEST(PngCodecTest, EncodedFilesPassRealTools) {
  if (!testing::haveTool("pngcheck") || !testing::haveTool("identify"))
    GTEST_SKIP() << "pngcheck/identify missing";
  auto codec = PngCodec::MakeFrom(fixtureData("iccp.png"));
  const auto info =
      ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Premultiplied, 0, codec->colorSpace());
  std::vector<uint8_t> pixels(info.rowBytes() * 24);
  ASSERT_TRUE(codec->readPixels(info, pixels.data()));
  auto encoded = PngCodec::Encode(Pixmap(info, static_cast<const void*>(pixels.data())));
  ASSERT_NE(encoded, nullptr);
  const auto path = testing::tempPath("encoded.png");
  testing::writeFileBytes(path, encoded->data(), encoded->size());
  std::string output;
  EXPECT_EQ(testing::runTool("pngcheck -v " + path, &output), 0) << output;
  EXPECT_NE(output.find("iCCP"), std::string::npos);
  EXPECT_EQ(testing::runTool("identify -verbose " + path, &output), 0) << output;
  EXPECT_NE(output.find("Profile-icc"), std::string::npos);
  EXPECT_NE(output.find("32x24"), std::string::npos);
  std::filesystem::remove(path);
}

// Truncated data is an error (the memory reader does not hand libpng fewer bytes than asked),
// and so is a file that changed size after the codec was made.
TEST(PngCodecTest, TruncatedAndChangedInputFail) {
  const auto png = testing::readFileBytes(codecFixture("rgba.png"));
  auto truncated = PngCodec::MakeFrom(Data::MakeWithCopy(png.data(), png.size() - 40));
  ASSERT_NE(truncated, nullptr);
  const auto info = ImageInfo::Make(32, 24, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  std::vector<uint8_t> pixels(info.rowBytes() * 24);
  EXPECT_FALSE(truncated->readPixels(info, pixels.data()));
  EXPECT_EQ(PngCodec::MakeFrom(Data::MakeWithCopy(png.data(), 20)), nullptr);

  const auto path = testing::tempPath("changing.png");
  testing::writeFileBytes(path, png.data(), png.size());
  auto codec = PngCodec::MakeFrom(path);
  ASSERT_NE(codec, nullptr);
  const auto other = testing::readFileBytes(codecFixture("gray16.png"));
  testing::writeFileBytes(path, other.data(), other.size());
  EXPECT_TRUE(codec->readPixels(info, pixels.data()));  // same size: fine
  Bitmap bigger(64, 64);
  std::memset(bigger.lockPixels(), 0, 64 * 64 * 4);
  bigger.unlockPixels();
  auto encoded = bigger.encode(EncodedFormat::PNG);
  testing::writeFileBytes(path, encoded->data(), encoded->size());
  EXPECT_FALSE(codec->readPixels(info, pixels.data()));
  std::filesystem::remove(path);
  EXPECT_FALSE(codec->readPixels(info, pixels.data()));
}

}  // namespace
}  // namespace vexa
