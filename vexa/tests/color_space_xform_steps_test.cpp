#include "vexa/src/core/color_space_xform_steps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexa {
namespace {

using Flags = ColorSpaceXformSteps::Flags;

std::string describe(const Flags& f) {
  std::string s;
  if (f.unpremul) s += "unpremul ";
  if (f.linearize) s += "linearize ";
  if (f.srcOOTF) s += "srcOOTF ";
  if (f.gamutTransform) s += "gamut ";
  if (f.dstOOTF) s += "dstOOTF ";
  if (f.encode) s += "encode ";
  if (f.premul) s += "premul ";
  return s;
}

TEST(ColorSpaceXformStepsTest, StepSelection) {
  auto srgb = ColorSpace::MakeSRGB();
  auto linear = ColorSpace::MakeSRGBLinear();
  auto p3 = ColorSpace::MakeDisplayP3();
  struct Case {
    const ColorSpace* src;
    AlphaType srcAlpha;
    const ColorSpace* dst;
    AlphaType dstAlpha;
    std::string expected;
  };
  const Case cases[] = {
      {srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Premultiplied, ""},
      {srgb.get(), AlphaType::Unpremultiplied, linear.get(), AlphaType::Unpremultiplied, "linearize "},
      {srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Unpremultiplied, "unpremul "},
      {srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Opaque, ""},
      {srgb.get(), AlphaType::Premultiplied, p3.get(), AlphaType::Premultiplied,
       "unpremul linearize gamut encode premul "},
      {p3.get(), AlphaType::Premultiplied, nullptr, AlphaType::Unpremultiplied, "unpremul "},
      {nullptr, AlphaType::Unpremultiplied, srgb.get(), AlphaType::Unpremultiplied, ""},
  };
  for (const auto& c : cases) {
    ColorSpaceXformSteps steps(c.src, c.srcAlpha, c.dst, c.dstAlpha);
    EXPECT_EQ(describe(steps.flags), c.expected);
  }
  ColorSpaceXformSteps none(srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Premultiplied);
  EXPECT_EQ(ColorSpaceXformSteps::XformKey(&none), 0u);
  EXPECT_EQ(ColorSpaceXformSteps::XformKey(nullptr), 0u);
  ColorSpaceXformSteps toLinear(srgb.get(), AlphaType::Unpremultiplied, linear.get(),
                                AlphaType::Unpremultiplied);
  EXPECT_EQ(ColorSpaceXformSteps::XformKey(&toLinear), 2u + (1u << 8));
}

TEST(ColorSpaceXformStepsTest, ApplyConvertsColours) {
  auto srgb = ColorSpace::MakeSRGB();
  auto p3 = ColorSpace::MakeDisplayP3();
  ColorSpaceXformSteps unchanged(srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Premultiplied);
  float c[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  unchanged.apply(c);
  EXPECT_EQ(c[0], 0.2f);

  ColorSpaceXformSteps unpremul(srgb.get(), AlphaType::Premultiplied, srgb.get(), AlphaType::Unpremultiplied);
  float clear[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  unpremul.apply(clear);
  EXPECT_EQ(clear[0], 0.0f);

  // sRGB red in Display P3 (the values other implementations report: about 0.917, 0.200, 0.139).
  ColorSpaceXformSteps toP3(srgb.get(), AlphaType::Unpremultiplied, p3.get(), AlphaType::Unpremultiplied);
  float red[4] = {1, 0, 0, 1};
  toP3.apply(red);
  EXPECT_NEAR(red[0], 0.9175f, 2e-3f);
  EXPECT_NEAR(red[1], 0.2003f, 2e-3f);
  EXPECT_NEAR(red[2], 0.1386f, 2e-3f);
  // And back.
  ColorSpaceXformSteps back(p3.get(), AlphaType::Unpremultiplied, srgb.get(), AlphaType::Unpremultiplied);
  back.apply(red);
  EXPECT_NEAR(red[0], 1.0f, 1e-3f);
  EXPECT_NEAR(red[1], 0.0f, 1e-3f);
}

TEST(ColorSpaceXformStepsTest, HdrForms) {
  auto pq = std::make_shared<ColorSpace>(TransferFunction{-5, 203, 0, 0, 0, 0, 0}, NamedGamut::kRec2020);
  auto hlg =
      std::make_shared<ColorSpace>(TransferFunction{-6, 203, 1000, 1.2f, 0, 0, 0}, NamedGamut::kRec2020);
  auto linear2020 = std::make_shared<ColorSpace>(NamedTransferFn::kLinear, NamedGamut::kRec2020);
  ColorSpaceXformSteps fromPQ(pq.get(), AlphaType::Unpremultiplied, linear2020.get(),
                              AlphaType::Unpremultiplied);
  EXPECT_EQ(describe(fromPQ.flags), "linearize gamut ");
  EXPECT_EQ(ColorSpaceXformSteps::XformKey(&fromPQ), 2u | 4u | (2u << 8));
  // PQ code 0.58 is about 203 nits, the reference white: it maps to about 1.0.
  float c[4] = {0.5807f, 0.5807f, 0.5807f, 1};
  fromPQ.apply(c);
  EXPECT_NEAR(c[0], 1.0f, 0.02f);

  ColorSpaceXformSteps fromHLG(hlg.get(), AlphaType::Unpremultiplied, linear2020.get(),
                               AlphaType::Unpremultiplied);
  EXPECT_EQ(describe(fromHLG.flags), "linearize srcOOTF gamut ");
  EXPECT_NEAR(fromHLG.srcOOTF[0] + fromHLG.srcOOTF[1] + fromHLG.srcOOTF[2], 1.0f, 1e-3f);
  ColorSpaceXformSteps hlgToHlg(hlg.get(), AlphaType::Unpremultiplied, hlg.get(), AlphaType::Premultiplied);
  EXPECT_EQ(describe(hlgToHlg.flags), "premul ");
}

}  // namespace
}  // namespace vexa
