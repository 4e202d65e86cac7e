#include "vexa/src/core/color_space.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vexa/src/core/data.h"

namespace vexa {
namespace {

uint32_t be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string tagSignatures(const Data& profile) {
  const uint8_t* p = profile.bytes();
  std::string out;
  uint32_t count = be32(p + 128);
  for (uint32_t i = 0; i < count; ++i) {
    out.append(reinterpret_cast<const char*>(p + 132 + 12 * i), 4);
    out.push_back(' ');
  }
  return out;
}

// The 'desc' text decoded from its mluc body.
std::string description(const Data& profile) {
  const uint8_t* p = profile.bytes();
  uint32_t offset = be32(p + 132 + 4);
  uint32_t length = be32(p + offset + 20);
  std::string text;
  for (uint32_t i = 0; i < length; i += 2) {
    text.push_back(static_cast<char>(p[offset + 28 + i + 1]));
  }
  return text;
}

TEST(ColorSpaceTest, EqualityAndConversionNeed) {
  auto srgb = ColorSpace::MakeSRGB();
  EXPECT_EQ(srgb, ColorSpace::MakeSRGB());
  EXPECT_TRUE(ColorSpace::Equals(nullptr, nullptr));
  EXPECT_FALSE(ColorSpace::Equals(nullptr, srgb));
  EXPECT_FALSE(NeedConvertColorSpace(nullptr, srgb));
  EXPECT_FALSE(NeedConvertColorSpace(ColorSpace::MakeDisplayP3(), nullptr));
  EXPECT_TRUE(NeedConvertColorSpace(nullptr, ColorSpace::MakeDisplayP3()));

  auto a = std::make_shared<ColorSpace>(NamedTransferFn::k2Dot2, NamedGamut::kRec2020);
  auto b = std::make_shared<ColorSpace>(NamedTransferFn::k2Dot2, NamedGamut::kRec2020);
  EXPECT_TRUE(ColorSpace::Equals(a, b));
  TransferFunction negativeZero = NamedTransferFn::k2Dot2;
  negativeZero.f = -0.0f;
  auto c = std::make_shared<ColorSpace>(negativeZero, NamedGamut::kRec2020);
  EXPECT_FALSE(ColorSpace::Equals(a, c));
}

TEST(ColorSpaceTest, MakeRGBRecognisesNamedSpaces) {
  TransferFunction nearSRGB = NamedTransferFn::kSRGB;
  nearSRGB.g += 0.0005f;
  EXPECT_EQ(ColorSpace::MakeRGB(nearSRGB, NamedGamut::kSRGB), ColorSpace::MakeSRGB());

  auto p3 = ColorSpace::MakeRGB(nearSRGB, NamedGamut::kDisplayP3);
  ASSERT_NE(p3, nullptr);
  TransferFunction p3Fn = p3->transferFunction();
  EXPECT_EQ(std::memcmp(&p3Fn, &NamedTransferFn::kSRGB, sizeof(TransferFunction)), 0);
  EXPECT_TRUE(ColorSpace::Equals(p3, ColorSpace::MakeDisplayP3()));

  EXPECT_EQ(ColorSpace::MakeRGB({1, 1, 0, 1, 2, 0, 0}, NamedGamut::kSRGB), ColorSpace::MakeSRGBLinear());
  auto gamma = ColorSpace::MakeRGB({2.2004f, 1, 0, 0, 0, 0, 0}, NamedGamut::kRec2020);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->transferFunction().g, 2.2f);
  EXPECT_EQ(ColorSpace::MakeRGB({-1, 1, 0, 0, 0, 0, 0}, NamedGamut::kSRGB), nullptr);
}

TEST(ColorSpaceTest, MakeFromCICP) {
  auto bt709 = ColorSpace::MakeFromCICP(1, 13);
  EXPECT_EQ(bt709, ColorSpace::MakeSRGB());
  auto p3 = ColorSpace::MakeFromCICP(12, 13);
  ASSERT_NE(p3, nullptr);
  EXPECT_TRUE(GamutAlmostEqual(p3->toXYZD50Matrix(), NamedGamut::kDisplayP3) || [&] {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (std::fabs(p3->toXYZD50Matrix().vals[r][c] - NamedGamut::kDisplayP3.vals[r][c]) > 2e-3f)
          return false;
    return true;
  }());
  EXPECT_NE(ColorSpace::MakeFromCICP(10, 8), nullptr);  // CIE XYZ primaries with zero y
  EXPECT_EQ(ColorSpace::MakeFromCICP(2, 13), nullptr);
  EXPECT_EQ(ColorSpace::MakeFromCICP(1, 16), nullptr);
}

TEST(ColorSpaceTest, LazyInverseData) {
  auto p3 = ColorSpace::MakeDisplayP3();
  ColorMatrix33 toSelf = p3->gamutTransformTo(p3.get());
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(toSelf.vals[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
  }
  // A singular gamut falls back to the sRGB inverse rather than failing.
  ColorMatrix33 singular = {};
  auto broken = std::make_shared<ColorSpace>(NamedTransferFn::kSRGB, singular);
  ColorMatrix33 fromSRGB = ColorSpace::MakeSRGB()->gamutTransformTo(broken.get());
  EXPECT_NEAR(fromSRGB.vals[0][0], 1.0f, 1e-5f);
  auto inv = ColorSpace::MakeSRGB()->invTransferFunction();
  EXPECT_NEAR(colorprofile::eval(inv, 0.21404f), 0.5f, 1e-4f);
}

TEST(ICCProfileTest, SRGBProfileLayout) {
  auto profile = ColorSpace::MakeSRGB()->toICCProfile();
  ASSERT_NE(profile, nullptr);
  ASSERT_EQ(profile->size(), 460u);
  const uint8_t* p = profile->bytes();
  EXPECT_EQ(be32(p), 460u);
  EXPECT_EQ(be32(p + 8), 0x04300000u);
  EXPECT_EQ(std::memcmp(p + 12, "mntrRGB XYZ ", 12), 0);
  EXPECT_EQ(std::memcmp(p + 36, "acsp", 4), 0);
  EXPECT_EQ(p[24], 0x07);  // 2025
  EXPECT_EQ(p[25], 0xE9);
  EXPECT_EQ(be32(p + 64), 1u);
  EXPECT_EQ(be32(p + 68), 0x0000F6D6u);
  EXPECT_EQ(tagSignatures(*profile), "desc rXYZ gXYZ bXYZ wtpt rTRC gTRC bTRC cprt ");
  EXPECT_EQ(description(*profile), "sRGB");
  // desc body is 36 bytes; the three curve tags share one 40-byte body.
  EXPECT_EQ(be32(p + 132 + 8), 36u);
  uint32_t rOffset = be32(p + 132 + 12 * 5 + 4);
  EXPECT_EQ(be32(p + 132 + 12 * 5 + 8), 40u);
  EXPECT_EQ(be32(p + 132 + 12 * 6 + 4), rOffset);
  EXPECT_EQ(be32(p + 132 + 12 * 7 + 4), rOffset);
  EXPECT_EQ(be32(p + 132 + 12 * 8 + 8), 64u);
  EXPECT_EQ(be32(p + 132 + 12 * 8 + 4) + 64, 460u);
}

TEST(ICCProfileTest, DescriptionsAndCurveForms) {
  EXPECT_EQ(description(*ColorSpace::MakeDisplayP3()->toICCProfile()), "Display P3 Gamut with sRGB Transfer");
  EXPECT_EQ(description(*ColorSpace::MakeSRGBLinear()->toICCProfile()), "sRGB Gamut with Linear Transfer");

  auto gamma = std::make_shared<ColorSpace>(NamedTransferFn::k2Dot2, NamedGamut::kRec2020);
  auto gammaProfile = gamma->toICCProfile();
  EXPECT_EQ(description(*gammaProfile), "Rec2020 Gamut with 2.2 Transfer");
  // Type 0 carries the 12-byte 'para' header and the one exponent.
  EXPECT_EQ(be32(gammaProfile->bytes() + 132 + 12 * 5 + 8), 16u);

  auto pq = std::make_shared<ColorSpace>(TransferFunction{-5, 203, 0, 0, 0, 0, 0}, NamedGamut::kRec2020);
  auto pqProfile = pq->toICCProfile();
  EXPECT_EQ(tagSignatures(*pqProfile), "desc rXYZ gXYZ bXYZ wtpt cprt ");
  EXPECT_EQ(description(*pqProfile), "Corvane/VEXA/" + std::to_string(pq->hash()));

  ColorMatrix33 almost = NamedGamut::kSRGB;
  almost.vals[0][0] += 0.001f;
  auto offGamut = std::make_shared<ColorSpace>(NamedTransferFn::kSRGB, almost);
  EXPECT_EQ(description(*offGamut->toICCProfile()), "Corvane/VEXA/" + std::to_string(offGamut->hash()));

  auto text = MakeICCTextTag("abc");
  ASSERT_EQ(text->size(), 36u);
  EXPECT_EQ(be32(text->bytes() + 20), 6u);
  const uint8_t tail[8] = {0, 'a', 0, 'b', 0, 'c', 0, 0};
  EXPECT_EQ(std::memcmp(text->bytes() + 28, tail, 8), 0);
  EXPECT_EQ(MakeICCTextTag("")->size(), 28u);
}

// Every profile we write is read by Little CMS, comes back as the same colour space through our
// parser, and converts colours as our own pipeline does.
TEST(ICCProfileTest, LittleCMSReadsWrittenProfiles) {
  const std::shared_ptr<ColorSpace> spaces[] = {
      ColorSpace::MakeSRGB(), ColorSpace::MakeDisplayP3(), ColorSpace::MakeSRGBLinear(),
      std::make_shared<ColorSpace>(NamedTransferFn::k2Dot2, NamedGamut::kRec2020),
      ColorSpace::MakeFromCICP(9, 1)};
  for (const auto& space : spaces) {
    ASSERT_NE(space, nullptr);
    auto icc = space->toICCProfile();
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc->data(), static_cast<cmsUInt32Number>(icc->size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_TRUE(cmsIsMatrixShaper(profile));
    wchar_t buffer[128];
    EXPECT_GT(cmsGetProfileInfo(profile, cmsInfoCopyright, "en", "US", buffer, 128), 0u);

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM xf =
        cmsCreateTransform(srgb, TYPE_RGB_FLT, profile, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(xf, nullptr);
    colorprofile::Profile ours = space->toSkcmsProfile();
    for (float v : {0.1f, 0.5f, 0.9f}) {
      float in[3] = {v, 0.3f, 0.7f};
      float theirs[3];
      cmsDoTransform(xf, in, theirs, 1);
      uint8_t src[4] = {static_cast<uint8_t>(v * 255 + 0.5f), static_cast<uint8_t>(0.3f * 255 + 0.5f),
                        static_cast<uint8_t>(0.7f * 255 + 0.5f), 255};
      float srcF[3] = {src[0] / 255.0f, src[1] / 255.0f, src[2] / 255.0f};
      cmsDoTransform(xf, srcF, theirs, 1);
      uint8_t mine[4];
      colorprofile::transform(src, colorprofile::PixelFormat::RGBA_8888, colorprofile::AlphaFormat::Unpremul,
                              &colorprofile::sRGBProfile(), mine, colorprofile::PixelFormat::RGBA_8888,
                              colorprofile::AlphaFormat::Unpremul, &ours, 1);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(mine[ch] / 255.0f, std::clamp(theirs[ch], 0.0f, 1.0f), 3.0f / 255) << v << " ch " << ch;
      }
    }
    cmsDeleteTransform(xf);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);

    auto parsed = ColorSpace::MakeFromICC(icc->data(), icc->size());
    ASSERT_NE(parsed, nullptr);
    EXPECT_TRUE(TransferFnAlmostEqual(parsed->transferFunction(), space->transferFunction()));
    EXPECT_TRUE(GamutAlmostEqual(parsed->toXYZD50Matrix(), space->toXYZD50Matrix()));
  }
  auto srgbIcc = ColorSpace::MakeSRGB()->toICCProfile();
  EXPECT_EQ(ColorSpace::MakeFromICC(srgbIcc->data(), srgbIcc->size()), ColorSpace::MakeSRGB());
  EXPECT_EQ(ColorSpace::MakeFromICC("nonsense", 8), nullptr);
}

std::vector<uint8_t> saveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

// Profiles made by Little CMS itself: its built-in sRGB, and a table-curve profile whose curves
// follow sRGB over the Display P3 primaries.
TEST(ICCProfileTest, ParsesProfilesWrittenByLittleCMS) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  auto srgbBytes = saveProfile(srgb);
  cmsCloseProfile(srgb);
  EXPECT_EQ(ColorSpace::MakeFromICC(srgbBytes.data(), srgbBytes.size()), ColorSpace::MakeSRGB());

  std::vector<cmsUInt16Number> table(1024);
  for (size_t i = 0; i < table.size(); ++i) {
    float x = static_cast<float>(i) / static_cast<float>(table.size() - 1);
    table[i] = static_cast<cmsUInt16Number>(colorprofile::eval(NamedTransferFn::kSRGB, x) * 65535.0f + 0.5f);
  }
  cmsToneCurve* curve =
      cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data());
  cmsHPROFILE p3 = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p3, 4.3);
  cmsSetDeviceClass(p3, cmsSigDisplayClass);
  cmsSetColorSpace(p3, cmsSigRgbData);
  cmsSetPCS(p3, cmsSigXYZData);
  const ColorMatrix33& m = NamedGamut::kDisplayP3;
  cmsCIEXYZ columns[3];
  for (int c = 0; c < 3; ++c) {
    columns[c] = {m.vals[0][c], m.vals[1][c], m.vals[2][c]};
  }
  cmsWriteTag(p3, cmsSigRedColorantTag, &columns[0]);
  cmsWriteTag(p3, cmsSigGreenColorantTag, &columns[1]);
  cmsWriteTag(p3, cmsSigBlueColorantTag, &columns[2]);
  cmsWriteTag(p3, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsWriteTag(p3, cmsSigRedTRCTag, curve);
  cmsWriteTag(p3, cmsSigGreenTRCTag, curve);
  cmsWriteTag(p3, cmsSigBlueTRCTag, curve);
  auto p3Bytes = saveProfile(p3);
  cmsCloseProfile(p3);
  cmsFreeToneCurve(curve);
  auto parsed = ColorSpace::MakeFromICC(p3Bytes.data(), p3Bytes.size());
  ASSERT_NE(parsed, nullptr);
  TransferFunction fn = parsed->transferFunction();
  EXPECT_EQ(std::memcmp(&fn, &NamedTransferFn::kSRGB, sizeof(fn)), 0);
  EXPECT_TRUE(GamutAlmostEqual(parsed->toXYZD50Matrix(), NamedGamut::kDisplayP3));
}

TEST(ColorSpaceTest, LazyInverseIsComputedOnceAcrossThreads) {
  auto space = std::make_shared<ColorSpace>(NamedTransferFn::k2Dot2, NamedGamut::kRec2020);
  std::vector<std::thread> threads;
  std::vector<ColorMatrix33> results(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { results[i] = ColorSpace::MakeSRGB()->gamutTransformTo(space.get()); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    EXPECT_EQ(std::memcmp(&r, &results[0], sizeof(r)), 0);
  }
}

void appendBE32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// A bare version 4.3 display profile whose only tag is a 'desc' holding `element`.
std::vector<uint8_t> profileWithDescription(const Data& element) {
  std::vector<uint8_t> out;
  appendBE32(&out, static_cast<uint32_t>(144 + element.size()));
  appendBE32(&out, 0);
  appendBE32(&out, 0x04300000);
  out.insert(out.end(), {'m', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '});
  out.resize(36, 0);
  out.insert(out.end(), {'a', 'c', 's', 'p'});
  out.resize(128, 0);
  appendBE32(&out, 1);
  out.insert(out.end(), {'d', 'e', 's', 'c'});
  appendBE32(&out, 144);
  appendBE32(&out, static_cast<uint32_t>(element.size()));
  out.insert(out.end(), element.bytes(), element.bytes() + element.size());
  return out;
}

TEST(ICCProfileTest, TextElementLayoutAndLittleCMSReadsIt) {
  struct Case {
    const char* text;
    size_t size;
  };
  // Lengths 0 to 3 cover both paddings; 0xE9 checks that bytes above 0x7F stay one unit with a
  // zero high byte.
  const Case cases[] = {{"", 28}, {"a", 32}, {"ab", 32}, {"abc", 36}, {"caf\xE9 P3", 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto element = MakeICCTextElement(c.text);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->size(), c.size);
    const uint8_t* p = element->bytes();
    size_t length = std::strlen(c.text);
    EXPECT_EQ(std::memcmp(p, "mluc", 4), 0);
    EXPECT_EQ(be32(p + 4), 0u);
    EXPECT_EQ(be32(p + 8), 1u);
    EXPECT_EQ(be32(p + 12), 12u);
    EXPECT_EQ(std::memcmp(p + 16, "enUS", 4), 0);
    EXPECT_EQ(be32(p + 20), 2 * length);
    EXPECT_EQ(be32(p + 24), 28u);
    for (size_t i = 0; i < length; ++i) {
      EXPECT_EQ(p[28 + 2 * i], 0);
      EXPECT_EQ(p[29 + 2 * i], static_cast<uint8_t>(c.text[i]));
    }
    for (size_t i = 28 + 2 * length; i < c.size; ++i) {
      EXPECT_EQ(p[i], 0);
    }
    EXPECT_EQ(element->size(), MakeICCTextTag(c.text)->size());
    EXPECT_EQ(std::memcmp(element->bytes(), MakeICCTextTag(c.text)->bytes(), c.size), 0);

    auto icc = profileWithDescription(*element);
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    ASSERT_NE(profile, nullptr);
    auto* mlu = static_cast<cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
    ASSERT_NE(mlu, nullptr);
    wchar_t wide[32] = {};
    cmsMLUgetWide(mlu, "en", "US", wide, sizeof(wide));
    std::wstring expected;
    for (size_t i = 0; i < length; ++i)
      expected.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c.text[i])));
    EXPECT_EQ(std::wstring(wide), expected);
    cmsCloseProfile(profile);
  }
  EXPECT_EQ(MakeICCTextElement(nullptr)->size(), 28u);
}

// The command-line tool of Little CMS accepts the profile file we write.
TEST(ICCProfileTest, TransiccAcceptsProfile) {
  if (std::system("command -v transicc > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
  }
  std::string path = std::string(TOVRA_BINARY_DIR) + "/vexa_p3_test.icc";
  auto icc = ColorSpace::MakeDisplayP3()->toICCProfile();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(icc->data(), 1, icc->size(), f);
  std::fclose(f);
  std::string command = "printf '255 0 0\\n' | transicc -n -t1 -i '" + path + "' -o '*sRGB' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char output[256] = {};
  size_t n = std::fread(output, 1, sizeof(output) - 1, pipe);
  int status = pclose(pipe);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0) << std::string(output, n);
  // P3 red lies outside sRGB: unbounded, its red channel exceeds 255 and green goes negative.
  float r = 0, g = 0, b = 0;
  std::string text(output, n);
  size_t start = text.find_last_of('\n', text.size() > 1 ? text.size() - 2 : 0);
  ASSERT_EQ(std::sscanf(text.c_str() + (start == std::string::npos ? 0 : start + 1), "%f %f %f", &r, &g, &b),
            3)
      << text;
  EXPECT_GT(r, 255.0f);
  EXPECT_LT(g, 0.0f);
}

}  // namespace
}  // namespace vexa
