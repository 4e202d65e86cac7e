#include "colorprofile/color_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace colorprofile {
namespace {

TEST(TransferFunctionTest, ClassifiesForms) {
  struct Case {
    TransferFunction tf;
    TFType expected;
  };
  const Case cases[] = {
      {sRGBTransferFunction(), TFType::SRGBish},
      {{2.2f, 1, 0, 0, 0, 0, 0}, TFType::SRGBish},
      {{-2.0f, -0.8359375f, 1, 0.012683313f, 18.8515625f, -18.6875f, 6.2773948f}, TFType::PQish},
      {{-3.0f, 2, 2, 5.5918164f, 0.28466892f, 0.55991073f, -0.9166667f}, TFType::HLGish},
      {{-5.0f, 203, 0, 0, 0, 0, 0}, TFType::PQ},
      {{-6.0f, 203, 1000, 1.2f, 0, 0, 0}, TFType::HLG},
      {{-1.0f, 1, 0, 0, 0, 0, 0}, TFType::Invalid},
      {{2.2f, -1, 0, 0, 0, 0, 0}, TFType::Invalid},
      {{NAN, 1, 0, 0, 0, 0, 0}, TFType::Invalid},
      {{2.2f, 1, 0, 0, 0, INFINITY, 0}, TFType::Invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.tf), c.expected) << c.tf.g;
  }
}

TEST(TransferFunctionTest, InverseRoundTrips) {
  const TransferFunction functions[] = {
      sRGBTransferFunction(),
      {2.2f, 1, 0, 0, 0, 0, 0},
      {1, 1, 0, 0, 0, 0, 0},
      {2.2222223f, 0.9096724f, 0.0903276f, 0.2222222f, 0.0812429f, 0, 0},
      {-2.0f, -0.8359375f, 1, 0.012683313f, 18.8515625f, -18.6875f, 6.2773948f},
      {-3.0f, 2, 2, 5.5918164f, 0.28466892f, 0.55991073f, -0.9166667f},
  };
  for (const auto& tf : functions) {
    TransferFunction inv;
    ASSERT_TRUE(invert(tf, &inv)) << tf.g;
    for (int i = 1; i <= 100; ++i) {
      float x = i / 100.0f;
      EXPECT_NEAR(eval(inv, eval(tf, x)), x, 2e-3f) << tf.g << " at " << x;
    }
  }
  // sRGB evaluates to the known curve value at the midpoint.
  EXPECT_NEAR(eval(sRGBTransferFunction(), 0.5f), 0.21404f, 1e-4f);
  // Negative input mirrors.
  EXPECT_FLOAT_EQ(eval(sRGBTransferFunction(), -0.5f), -eval(sRGBTransferFunction(), 0.5f));
}

TEST(MatrixTest, InvertAndPrimaries) {
  Matrix3x3 inv;
  ASSERT_TRUE(invert(sRGBToXYZD50(), &inv));
  Matrix3x3 id = concat(inv, sRGBToXYZD50());
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(id.vals[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
  }
  Matrix3x3 singular = {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}};
  EXPECT_FALSE(invert(singular, &inv));
  // BT.709 primaries with D65 give the sRGB gamut.
  Matrix3x3 m;
  ASSERT_TRUE(primariesToXYZD50(0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f, &m));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(m.vals[r][c], sRGBToXYZD50().vals[r][c], 2e-3f);
    }
  }
}

TEST(HalfTest, RoundTripsAndSpecials) {
  const float values[] = {0.0f, 1.0f, -2.5f, 0.333f, 65504.0f, 6.1035156e-05f, 5.9604645e-08f};
  for (float v : values) {
    EXPECT_NEAR(halfToFloat(floatToHalf(v)), v, std::fabs(v) * 1e-3f) << v;
  }
  EXPECT_EQ(floatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(floatToHalf(1e6f), 0x7C00);
  EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
  EXPECT_TRUE(std::isinf(halfToFloat(0xFC00)) && halfToFloat(0xFC00) < 0);
}

// Builds an lcms profile for a parametric function and gamut, in memory.
// The profile's bytes as Little CMS writes them; closes the profile.
std::vector<uint8_t> saveAndClose(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Largest per-byte difference of two equally sized buffers.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return worst;
}

std::vector<uint8_t> lcmsProfile(const TransferFunction& tf, const Matrix3x3& m) {
  double params[7] = {tf.g, tf.a, tf.b, tf.c, tf.d, tf.e, tf.f};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 5, params);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  cmsCIEXYZ columns[3];
  for (int c = 0; c < 3; ++c) {
    columns[c] = {m.vals[0][c], m.vals[1][c], m.vals[2][c]};
  }
  cmsWriteTag(profile, cmsSigRedColorantTag, &columns[0]);
  cmsWriteTag(profile, cmsSigGreenColorantTag, &columns[1]);
  cmsWriteTag(profile, cmsSigBlueColorantTag, &columns[2]);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsWriteTag(profile, cmsSigRedTRCTag, curves[0]);
  cmsWriteTag(profile, cmsSigGreenTRCTag, curves[1]);
  cmsWriteTag(profile, cmsSigBlueTRCTag, curves[2]);
  cmsFreeToneCurve(curve);
  return saveAndClose(profile);
}

TEST(ProfileTest, ParsesParametricProfileAndRecognisesSRGB) {
  auto bytes = lcmsProfile(sRGBTransferFunction(), sRGBToXYZD50());
  Profile p;
  ASSERT_TRUE(parse(bytes.data(), bytes.size(), &p));
  EXPECT_TRUE(p.hasTrc);
  EXPECT_TRUE(p.hasToXYZD50);
  ASSERT_TRUE(p.trc[0].parametric);
  EXPECT_NEAR(p.trc[0].fn.g, 2.4f, 1e-4f);
  EXPECT_NEAR(p.toXYZD50.vals[0][0], sRGBToXYZD50().vals[0][0], 1e-4f);
  EXPECT_TRUE(approximatelyEqualProfiles(p, sRGBProfile()));

  auto p3Bytes = lcmsProfile(sRGBTransferFunction(), {{{0.515102f, 0.291965f, 0.157153f},
                                                       {0.241182f, 0.692236f, 0.0665819f},
                                                       {-0.00104941f, 0.0418818f, 0.784378f}}});
  Profile p3;
  ASSERT_TRUE(parse(p3Bytes.data(), p3Bytes.size(), &p3));
  EXPECT_FALSE(approximatelyEqualProfiles(p3, sRGBProfile()));
}

TEST(ProfileTest, RejectsGarbage) {
  std::vector<uint8_t> junk(200, 0xAB);
  Profile p;
  EXPECT_FALSE(parse(junk.data(), junk.size(), &p));
  EXPECT_FALSE(parse(nullptr, 0, &p));
}

// Our conversion against Little CMS for the same two profiles (8-bit RGBA, unpremultiplied).
TEST(TransformTest, AgreesWithLittleCMS) {
  Matrix3x3 p3 = {{{0.515102f, 0.291965f, 0.157153f},
                   {0.241182f, 0.692236f, 0.0665819f},
                   {-0.00104941f, 0.0418818f, 0.784378f}}};
  auto srcBytes = lcmsProfile(sRGBTransferFunction(), sRGBToXYZD50());
  auto dstBytes = lcmsProfile({2.2f, 1, 0, 0, 0, 0, 0}, p3);
  Profile src;
  Profile dst;
  ASSERT_TRUE(parse(srcBytes.data(), srcBytes.size(), &src));
  ASSERT_TRUE(parse(dstBytes.data(), dstBytes.size(), &dst));

  std::vector<uint8_t> pixels;
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 15) {
        pixels.insert(pixels.end(),
                      {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 200});
      }
    }
  }
  size_t n = pixels.size() / 4;
  std::vector<uint8_t> ours(pixels.size());
  ASSERT_TRUE(transform(pixels.data(), PixelFormat::RGBA_8888, AlphaFormat::Unpremul, &src, ours.data(),
                        PixelFormat::RGBA_8888, AlphaFormat::Unpremul, &dst, n));

  cmsHPROFILE ls = cmsOpenProfileFromMem(srcBytes.data(), static_cast<cmsUInt32Number>(srcBytes.size()));
  cmsHPROFILE ld = cmsOpenProfileFromMem(dstBytes.data(), static_cast<cmsUInt32Number>(dstBytes.size()));
  cmsHTRANSFORM xf = cmsCreateTransform(ls, TYPE_RGBA_8, ld, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC);
  ASSERT_NE(xf, nullptr);
  std::vector<uint8_t> theirs(pixels.size());
  cmsDoTransform(xf, pixels.data(), theirs.data(), static_cast<cmsUInt32Number>(n));
  cmsDeleteTransform(xf);
  cmsCloseProfile(ls);
  cmsCloseProfile(ld);
  EXPECT_LE(maxDifference(ours, theirs), 2);
}

TEST(TransformTest, PixelLayoutsAndAlpha) {
  // Same profile on both sides: only layout and alpha change.
  const uint8_t rgba[4] = {200, 100, 50, 128};
  uint8_t bgra[4];
  ASSERT_TRUE(transform(rgba, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, nullptr, bgra,
                        PixelFormat::BGRA_8888, AlphaFormat::Unpremul, nullptr, 1));
  EXPECT_EQ(bgra[0], 50);
  EXPECT_EQ(bgra[2], 200);

  uint8_t premul[4];
  transform(rgba, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, nullptr, premul, PixelFormat::RGBA_8888,
            AlphaFormat::PremulAsEncoded, nullptr, 1);
  EXPECT_EQ(premul[0], 100);  // 200 * 128/255 rounded
  EXPECT_EQ(premul[3], 128);

  // Premultiplied with zero alpha unpremultiplies to zero, not NaN.
  const uint8_t clear[4] = {10, 10, 10, 0};
  uint8_t out[4];
  transform(clear, PixelFormat::RGBA_8888, AlphaFormat::PremulAsEncoded, nullptr, out, PixelFormat::RGBA_8888,
            AlphaFormat::Unpremul, nullptr, 1);
  EXPECT_EQ(out[0], 0);

  // 565: red in the top five bits of a little-endian word.
  const uint8_t red[4] = {255, 0, 0, 255};
  uint8_t w565[2];
  transform(red, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, nullptr, w565, PixelFormat::BGR_565,
            AlphaFormat::Opaque, nullptr, 1);
  EXPECT_EQ(w565[0], 0x00);
  EXPECT_EQ(w565[1], 0xF8);

  // 1010102: red in the low ten bits, alpha in the top two.
  uint8_t w1010102[4];
  transform(red, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, nullptr, w1010102, PixelFormat::RGBA_1010102,
            AlphaFormat::Unpremul, nullptr, 1);
  uint32_t word;
  std::memcpy(&word, w1010102, 4);
  EXPECT_EQ(word, 0x3FFu | (3u << 30));

  // Half floats round-trip 8-bit values exactly.
  uint8_t halves[8];
  uint8_t back[4];
  transform(rgba, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, nullptr, halves, PixelFormat::RGBA_hhhh,
            AlphaFormat::Unpremul, nullptr, 1);
  transform(halves, PixelFormat::RGBA_hhhh, AlphaFormat::Unpremul, nullptr, back, PixelFormat::RGBA_8888,
            AlphaFormat::Unpremul, nullptr, 1);
  EXPECT_EQ(std::memcmp(rgba, back, 4), 0);
}

// A CMYK output profile whose A2B0 table maps ink amounts to Lab smoothly: no ink is paper white,
// black ink darkens, and each colour ink pulls a* and b* its own way.
std::vector<uint8_t> cmykProfileBytes() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
  auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
    double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    cmsCIELab lab = {100 * (1 - k) * (1 - 0.4 * std::max({c, m, y})), 60 * (m - c), 60 * (y - 0.5 * (c + m))};
    cmsFloat2LabEncoded(out, &lab);
    return 1;
  };
  cmsStageSampleCLut16bit(table, sampler, nullptr, 0);
  // The element needs its input and output curves around the table: identity ones.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipeline);
  return saveAndClose(profile);
}

// Ink as JPEG delivers it (255 = none) through the CMYK profile, against Little CMS given the same
// profiles directly; destinations built from curves and a matrix, sampled curves and parsed bytes.
TEST(CmykTransformTest, AgreesWithLittleCMS) {
  auto cmykBytes = cmykProfileBytes();
  Profile cmyk;
  ASSERT_TRUE(parse(cmykBytes.data(), cmykBytes.size(), &cmyk));
  Matrix3x3 p3;
  ASSERT_TRUE(primariesToXYZD50(0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.3127f, 0.329f, &p3));
  const TransferFunction gamma22 = {2.2f, 1, 0, 0, 0, 0, 0};
  const Profile p3Profile = makeProfile(gamma22, p3);
  Profile sampled = p3Profile;
  for (auto& curve : sampled.trc) {
    curve.parametric = false;
    for (int i = 0; i < 256; ++i) curve.table.push_back(std::pow(i / 255.0f, 2.2f));
  }
  auto parsedBytes = lcmsProfile(gamma22, p3);
  Profile parsed;
  ASSERT_TRUE(parse(parsedBytes.data(), parsedBytes.size(), &parsed));

  struct Case {
    const char* name;
    const Profile* dst;  // null: sRGB
    std::vector<uint8_t> oracleBytes;
    PixelFormat format;
  };
  const Case cases[] = {
      {"sRGB", nullptr, lcmsProfile(sRGBTransferFunction(), sRGBToXYZD50()), PixelFormat::RGBA_8888},
      {"sRGB BGRA", nullptr, lcmsProfile(sRGBTransferFunction(), sRGBToXYZD50()), PixelFormat::BGRA_8888},
      {"P3 gamma 2.2", &p3Profile, parsedBytes, PixelFormat::RGBA_8888},
      {"sampled curves", &sampled, parsedBytes, PixelFormat::RGBA_8888},
      {"parsed", &parsed, parsedBytes, PixelFormat::BGRA_8888},
  };
  std::vector<uint8_t> ink;
  for (int c = 0; c < 256; c += 51) {
    for (int m = 0; m < 256; m += 51) {
      for (int y = 0; y < 256; y += 85) {
        for (int k = 0; k < 256; k += 85) {
          ink.insert(ink.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(k)});
        }
      }
    }
  }
  const size_t n = ink.size() / 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transform = CmykTransform::Make(cmyk, c.dst, c.format);
    ASSERT_NE(transform, nullptr);
    std::vector<uint8_t> ours = ink;
    transform->apply(ours.data(), ours.data(), n);  // in place

    cmsHPROFILE source =
        cmsOpenProfileFromMem(cmykBytes.data(), static_cast<cmsUInt32Number>(cmykBytes.size()));
    cmsHPROFILE target =
        cmsOpenProfileFromMem(c.oracleBytes.data(), static_cast<cmsUInt32Number>(c.oracleBytes.size()));
    cmsHTRANSFORM oracle = cmsCreateTransform(source, TYPE_CMYK_8_REV, target,
                                              c.format == PixelFormat::BGRA_8888 ? TYPE_BGRA_8 : TYPE_RGBA_8,
                                              INTENT_PERCEPTUAL, 0);
    ASSERT_NE(oracle, nullptr);
    std::vector<uint8_t> theirs(ink.size(), 255);
    cmsDoTransform(oracle, ink.data(), theirs.data(), static_cast<cmsUInt32Number>(n));
    cmsDeleteTransform(oracle);
    cmsCloseProfile(source);
    cmsCloseProfile(target);

    EXPECT_LE(maxDifference(ours, theirs), 2);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(ours[4 * i + 3], 255);
    // The first pixel carries every ink in full (bytes 0) and comes out near black; the last
    // carries none (bytes 255) and comes out near paper white.
    const uint8_t* paper = &ours[ours.size() - 4];
    EXPECT_GT(std::min({paper[0], paper[1], paper[2]}), 240);
    EXPECT_LT(std::max({ours[0], ours[1], ours[2]}), 30);
  }
}

TEST(CmykTransformTest, RefusesUnusableProfilesAndFormats) {
  auto cmykBytes = cmykProfileBytes();
  Profile cmyk;
  ASSERT_TRUE(parse(cmykBytes.data(), cmykBytes.size(), &cmyk));
  auto rgbBytes = lcmsProfile(sRGBTransferFunction(), sRGBToXYZD50());
  Profile rgb;
  ASSERT_TRUE(parse(rgbBytes.data(), rgbBytes.size(), &rgb));
  Profile noCurves = sRGBProfile();
  noCurves.hasTrc = false;

  EXPECT_NE(CmykTransform::Make(cmyk, nullptr, PixelFormat::RGBA_8888), nullptr);
  EXPECT_EQ(CmykTransform::Make(rgb, nullptr, PixelFormat::RGBA_8888), nullptr);            // not CMYK
  EXPECT_EQ(CmykTransform::Make(sRGBProfile(), nullptr, PixelFormat::RGBA_8888), nullptr);  // no bytes
  EXPECT_EQ(CmykTransform::Make(cmyk, &cmyk, PixelFormat::RGBA_8888), nullptr);             // CMYK target
  EXPECT_EQ(CmykTransform::Make(cmyk, &noCurves, PixelFormat::RGBA_8888), nullptr);
  for (PixelFormat format : {PixelFormat::BGR_565, PixelFormat::RGBA_1010102, PixelFormat::G_8}) {
    EXPECT_EQ(CmykTransform::Make(cmyk, nullptr, format), nullptr);
  }
}

}  // namespace
}  // namespace colorprofile
