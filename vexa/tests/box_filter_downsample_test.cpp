#include "vexa/src/core/box_filter_downsample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vexa {
namespace {

std::vector<uint8_t> downsample(const std::vector<uint8_t>& src, PixelLayout in, PixelLayout out, bool single,
                                uint8_t fill = 0) {
  std::vector<uint8_t> dst(static_cast<size_t>(out.rowBytes) * out.height, fill);
  BoxFilterDownsample(src.data(), in, dst.data(), out, single);
  return dst;
}

TEST(BoxFilterDownsampleTest, RoundingRules) {
  // Equal power-of-two factors round halves up: (2 + 2) >> 2.
  EXPECT_EQ(downsample({0, 0, 1, 1}, {2, 2, 2}, {1, 1, 1}, true)[0], 1);
  // Factors 2 and 3: 3 x (1/6 in single precision) is exactly 0.5, ties go to even.
  EXPECT_EQ(downsample({1, 0, 1, 0, 1, 0}, {2, 3, 2}, {1, 1, 1}, true)[0], 0);
  EXPECT_EQ(downsample({1, 2, 1, 2, 1, 2}, {2, 3, 2}, {1, 1, 1}, true)[0], 2);
}

TEST(BoxFilterDownsampleTest, FilterTables) {
  struct Case {
    int32_t src, dst;
    std::vector<BoxFilterEntry> expected;
  };
  const Case cases[] = {
      {3, 2, {{0, 0, 2.0f / 3}, {1, 0, 1.0f / 3}, {1, 1, 1.0f / 3}, {2, 1, 2.0f / 3}}},
      {5, 2, {{0, 0, 0.4f}, {1, 0, 0.4f}, {2, 0, 0.2f}, {2, 1, 0.2f}, {3, 1, 0.4f}, {4, 1, 0.4f}}},
      {4, 4, {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 2, 1.0f}, {3, 3, 1.0f}}},
  };
  for (const Case& c : cases) {
    std::vector<BoxFilterEntry> table(2 * c.src);
    const int32_t n = BuildBoxFilterTable(c.src, c.dst, 1, static_cast<double>(c.src) / c.dst, table.data());
    ASSERT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.src << "->" << c.dst;
    for (int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(table[k].srcIndex, c.expected[k].srcIndex);
      EXPECT_EQ(table[k].dstIndex, c.expected[k].dstIndex);
      EXPECT_NEAR(table[k].weight, c.expected[k].weight, 1e-6);
    }
  }
  EXPECT_EQ(downsample({30, 60, 90}, {3, 1, 3}, {2, 1, 2}, true), (std::vector<uint8_t>{40, 80}));
}

TEST(BoxFilterDownsampleTest, OneAxisRatios) {
  // Equal widths, 6 rows to 4 (general path) and 8 rows to 4 (integer path, 1 x 2 boxes).
  std::vector<uint8_t> column6 = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(downsample(column6, {1, 6, 1}, {1, 4, 1}, true), (std::vector<uint8_t>{13, 27, 43, 57}));
  std::vector<uint8_t> column8 = {1, 2, 3, 4, 5, 6, 7, 8};
  // 1.5 -> 2 (tie to even), 3.5 -> 4, 5.5 -> 6, 7.5 -> 8.
  EXPECT_EQ(downsample(column8, {1, 8, 1}, {1, 4, 1}, true), (std::vector<uint8_t>{2, 4, 6, 8}));
}

TEST(BoxFilterDownsampleTest, ChannelsStayApartAndPaddingIsKept) {
  std::vector<uint8_t> src(4 * 4 * 4 + 0, 0);
  for (size_t i = 3; i < src.size(); i += 4) src[i] = 200;
  const auto dst = downsample(src, {4, 4, 16}, {2, 2, 12}, false, 0x5A);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const uint8_t* p = &dst[y * 12 + x * 4];
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 0);
      EXPECT_EQ(p[3], 200);
    }
    for (int i = 8; i < 12; ++i) EXPECT_EQ(dst[y * 12 + i], 0x5A);
  }
}

// Integer ratios other than equal powers of two: lrintf of the exact box sum times the
// single-precision reciprocal of the box area, byte for byte.
TEST(BoxFilterDownsampleTest, IntegerRatiosRoundTheSinglePrecisionProduct) {
  std::mt19937 rng(21);
  struct Size {
    int32_t sw, sh, dw, dh;
  };
  for (const Size& s : {Size{45, 45, 15, 9}, Size{12, 8, 4, 4}, Size{9, 27, 3, 3}, Size{64, 32, 16, 32}}) {
    for (bool single : {true, false}) {
      const int32_t channels = single ? 1 : 4;
      const PixelLayout in{s.sw, s.sh, s.sw * channels + 3};
      const PixelLayout out{s.dw, s.dh, s.dw * channels};
      std::vector<uint8_t> src(static_cast<size_t>(in.rowBytes) * s.sh);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      const auto dst = downsample(src, in, out, single);
      const int32_t bx = s.sw / s.dw, by = s.sh / s.dh;
      const float reciprocal = 1.0f / static_cast<float>(bx * by);
      for (int32_t y = 0; y < s.dh; ++y) {
        for (int32_t i = 0; i < s.dw * channels; ++i) {
          int sum = 0;
          for (int32_t r = 0; r < by; ++r)
            for (int32_t c = 0; c < bx; ++c)
              sum += src[(y * by + r) * in.rowBytes + ((i / channels) * bx + c) * channels + i % channels];
          ASSERT_EQ(dst[y * out.rowBytes + i], std::clamp<long>(lrintf(sum * reciprocal), 0, 255))
              << s.sw << "x" << s.sh << " at " << i << "," << y;
        }
      }
    }
  }
}

// Against an exact area-weighted mean in double precision: the float paths may be off by one
// through rounding, never more.
TEST(BoxFilterDownsampleTest, MatchesExactReference) {
  std::mt19937 rng(11);
  struct Size {
    int32_t sw, sh, dw, dh;
  };
  const Size sizes[] = {{64, 64, 32, 32}, {64, 64, 16, 16}, {256, 256, 16, 16}, {100, 60, 33, 21},
                        {97, 61, 7, 5},   {40, 40, 40, 10}, {300, 7, 299, 7},   {128, 128, 1, 1},
                        {1024, 4, 32, 4}, {45, 45, 15, 9}};
  for (const Size& s : sizes) {
    for (bool single : {true, false}) {
      const int32_t channels = single ? 1 : 4;
      const PixelLayout in{s.sw, s.sh, s.sw * channels + 5};
      const PixelLayout out{s.dw, s.dh, s.dw * channels + 16};
      std::vector<uint8_t> src(static_cast<size_t>(in.rowBytes) * s.sh);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      const auto dst = downsample(src, in, out, single);
      const double fx = static_cast<double>(s.sw) / s.dw;
      const double fy = static_cast<double>(s.sh) / s.dh;
      for (int32_t y = 0; y < s.dh; ++y) {
        for (int32_t x = 0; x < s.dw; ++x) {
          for (int32_t ch = 0; ch < channels; ++ch) {
            double sum = 0;
            for (int32_t sy = 0; sy < s.sh; ++sy) {
              const double wy =
                  std::max(0.0, std::min(sy + 1.0, (y + 1) * fy) - std::max<double>(sy, y * fy));
              if (wy <= 0) continue;
              for (int32_t sx = 0; sx < s.sw; ++sx) {
                const double wx =
                    std::max(0.0, std::min(sx + 1.0, (x + 1) * fx) - std::max<double>(sx, x * fx));
                sum += wx * wy * src[sy * in.rowBytes + sx * channels + ch];
              }
            }
            const double exact = sum / (fx * fy);
            ASSERT_NEAR(dst[y * out.rowBytes + x * channels + ch], exact, 1.0)
                << s.sw << "x" << s.sh << "->" << s.dw << "x" << s.dh << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(BoxFilterDownsampleDeathTest, PreconditionsAbortWithTheirLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint8_t> px(64);
  EXPECT_DEATH(BoxFilterDownsample(px.data(), {2, 2, 2}, px.data(), {4, 1, 4}, true),
               "vexa/src/core/BoxFilterDownsample:384: fatal error: \"outputLayout.width <= "
               "inputLayout.width && outputLayout.height <= inputLayout.height\"");
  EXPECT_DEATH(BoxFilterDownsample(nullptr, {2, 2, 2}, px.data(), {1, 1, 1}, true),
               "BoxFilterDownsample:380: fatal error: \"inputPixels != nullptr && outputPixels != nullptr\"");
  EXPECT_DEATH(BoxFilterDownsample(px.data(), {2, 2, 0}, px.data(), {1, 1, 1}, true),
               "BoxFilterDownsample:383: fatal error");
  EXPECT_DEATH(BoxFilterDownsample(px.data(), {0, 2, 2}, px.data(), {1, 1, 1}, true),
               "BoxFilterDownsample:382: fatal error");
}

}  // namespace
}  // namespace vexa
