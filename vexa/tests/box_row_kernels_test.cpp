#include "vexa/src/core/box_row_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"

namespace vexa {
namespace {

// Runs `body` once for every highway build of the kernels this processor can run, with that
// build forced as the dispatch choice.
template <typename Body>
void forEachTarget(Body body) {
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    body(target);
  }
  hwy::SetSupportedTargetsForTest(0);
}

int32_t oneChannelVectorBytes(int64_t target) {
  if (target == HWY_AVX3 || target == HWY_AVX3_DL) return 64;
  if (target == HWY_AVX2) return 32;
  return 16;
}

bool hasFusedTail(int64_t target) {
  return target == HWY_AVX2 || target == HWY_AVX3 || target == HWY_AVX3_DL;
}

uint8_t referenceBox(const uint8_t* src, int32_t rowBytes, int32_t channels, int32_t i, int32_t s) {
  const int32_t pixel = i / channels;
  const int32_t ch = i % channels;
  uint64_t sum = 0;
  for (int32_t r = 0; r < s; ++r) {
    for (int32_t c = 0; c < s; ++c) sum += src[r * rowBytes + (pixel * s + c) * channels + ch];
  }
  const uint64_t area = static_cast<uint64_t>(s) * s;
  int shift = 0;
  while ((uint64_t{1} << shift) < area) ++shift;
  return static_cast<uint8_t>((sum + area / 2) >> shift);
}

struct KernelCase {
  const char* name;
  BoxRowKernel kernel;
  int32_t boxSize;
};

const KernelCase kKernels[] = {
    {"2x2", DownsampleRow2x2, 2},      {"4x4", DownsampleRow4x4, 4},   {"8x8", DownsampleRow8x8, 8},
    {"16x16", DownsampleRow16x16, 16}, {"NxN/1", DownsampleRowNxN, 1}, {"NxN/32", DownsampleRowNxN, 32},
    {"NxN/64", DownsampleRowNxN, 64},
};

// Every build of every integer kernel writes the scalar formula's bytes for the prefix it
// reports, leaves the rest alone, and reports whole steps only.
TEST(BoxRowKernelsTest, EveryBuildMatchesScalarFormula) {
  std::mt19937 rng(7);
  forEachTarget([&](int64_t) {
    for (const KernelCase& k : kKernels) {
      for (int32_t channels : {1, 4}) {
        for (int32_t pixels : {1, 2, 3, 7, 16, 33, 64, 129}) {
          SCOPED_TRACE(std::string(k.name) + " channels " + std::to_string(channels) + " pixels " +
                       std::to_string(pixels));
          const int32_t count = pixels * channels;
          const int32_t rowBytes = pixels * k.boxSize * channels + 3;
          std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * k.boxSize);
          for (auto& b : src) b = static_cast<uint8_t>(rng());
          std::vector<uint8_t> dst(count, 0xA5);
          const int32_t area = k.boxSize * k.boxSize;
          int32_t shift = 0;
          while ((1 << shift) < area) ++shift;
          const int32_t done =
              k.kernel(channels, rowBytes, count, src.data(), dst.data(), count, k.boxSize, area / 2, shift);
          ASSERT_GE(done, 0);
          ASSERT_LE(done, count);
          if (channels == 4) {
            EXPECT_EQ(done % 4, 0);
          }
          for (int32_t i = 0; i < done; ++i) {
            ASSERT_EQ(dst[i], referenceBox(src.data(), rowBytes, channels, i, k.boxSize)) << i;
          }
          for (int32_t i = done; i < count; ++i) ASSERT_EQ(dst[i], 0xA5) << i;
          // The shared reference finishes the row as callers do.
          DownsampleRowReference(channels, rowBytes, src.data(), dst.data(), done, count, k.boxSize, area / 2,
                                 shift);
          for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(dst[i], referenceBox(src.data(), rowBytes, channels, i, k.boxSize)) << i;
          }
        }
      }
    }
  });
}

TEST(BoxRowKernelsTest, StepSizesAndShortRows) {
  forEachTarget([&](int64_t target) {
    const int32_t vector = oneChannelVectorBytes(target);
    std::vector<uint8_t> src(2 * 256, 9);
    std::vector<uint8_t> dst(128, 0);
    EXPECT_EQ(DownsampleRow2x2(1, 256, 128, src.data(), dst.data(), 15, 2, 2, 2), vector > 15 ? 0 : 15);
    EXPECT_EQ(DownsampleRow2x2(1, 256, 128, src.data(), dst.data(), 40, 2, 2, 2), 40 / vector * vector);
    EXPECT_EQ(DownsampleRow2x2(4, 256, 128, src.data(), dst.data(), 12, 2, 2, 2), 8);
    EXPECT_EQ(DownsampleRow2x2(1, 256, 128, src.data(), dst.data(), 0, 2, 2, 2), 0);
    for (const KernelCase& k : kKernels) {
      EXPECT_EQ(k.kernel(3, 256, 128, src.data(), dst.data(), 12, k.boxSize, 0, 0), 0) << k.name;
    }
  });
}

TEST(BoxRowKernelsTest, SaturatedAndZeroBoxes) {
  forEachTarget([&](int64_t) {
    for (const KernelCase& k : kKernels) {
      for (int32_t channels : {1, 4}) {
        const int32_t count = 64 * channels;
        const int32_t rowBytes = 64 * k.boxSize * channels;
        const int32_t area = k.boxSize * k.boxSize;
        int32_t shift = 0;
        while ((1 << shift) < area) ++shift;
        for (uint8_t fill : {uint8_t{0}, uint8_t{255}}) {
          std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * k.boxSize, fill);
          std::vector<uint8_t> dst(count, 77);
          const int32_t done =
              k.kernel(channels, rowBytes, count, src.data(), dst.data(), count, k.boxSize, area / 2, shift);
          for (int32_t i = 0; i < done; ++i) ASSERT_EQ(dst[i], fill) << k.name << " " << i;
        }
      }
    }
  });
}

// A destination only 16-byte aligned, with a stride that is a multiple of 64, must work on
// builds whose vectors are wider (unaligned stores are chosen by address).
TEST(BoxRowKernelsTest, SixteenByteAlignedDestination) {
  forEachTarget([&](int64_t) {
    alignas(64) uint8_t storage[64 * 3 + 16];
    uint8_t* dst = storage + 16;
    std::vector<uint8_t> src(2 * 512);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13);
    const int32_t done = DownsampleRow2x2(1, 512, 64 * 3, src.data(), dst, 128, 2, 2, 2);
    EXPECT_EQ(done, 128);
    for (int32_t i = 0; i < done; ++i) ASSERT_EQ(dst[i], referenceBox(src.data(), 512, 1, i, 2));
  });
}

// ScaleRow rounds once everywhere; AccumulateRow multiplies and adds separately over whole
// vectors and is fused only over the tail of AVX2 and AVX-512 builds.
TEST(BoxRowKernelsTest, FloatKernelsRounding) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(0.0f, 255.0f);
  forEachTarget([&](int64_t target) {
    const int32_t lanes = target == HWY_AVX3 || target == HWY_AVX3_DL ? 16 : target == HWY_AVX2 ? 8 : 4;
    for (int32_t count : {0, 1, 4, 17, 33}) {
      std::vector<float> src(count), dst(count), original(count);
      for (int32_t i = 0; i < count; ++i) {
        src[i] = dist(rng);
        original[i] = dst[i] = dist(rng) / 3.0f;
      }
      const float w = 0.3333333f;
      EXPECT_EQ(AccumulateRow(src.data(), count, w, dst.data()), count);
      const int32_t whole = count / lanes * lanes;
      for (int32_t i = 0; i < count; ++i) {
        const volatile float product = src[i] * w;
        const float separate = original[i] + product;
        const float fused = std::fma(src[i], w, original[i]);
        if (i < whole || !hasFusedTail(target)) {
          EXPECT_EQ(dst[i], separate) << i;
        } else {
          EXPECT_EQ(dst[i], fused) << i;
        }
      }
      std::vector<float> scaled(count, -1.0f);
      EXPECT_EQ(ScaleRow(src.data(), count, w, scaled.data()), count);
      for (int32_t i = 0; i < count; ++i) EXPECT_EQ(scaled[i], src[i] * w);
    }
  });
}

}  // namespace
}  // namespace vexa
