#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/blur_image_filter.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {
namespace {

constexpr int kSource = 32;

// Alpha of the source: a square, a single dot and a soft gradient bar.
double SourceAlpha(int x, int y) {
  if (x >= 8 && x < 18 && y >= 6 && y < 20) return 1.0;
  if (x == 25 && y == 8) return 1.0;
  if (y >= 24 && y < 28) return x / 31.0;
  return 0.0;
}

std::shared_ptr<Image> SourceImage() {
  Bitmap bitmap(kSource, kSource, true, false);
  auto* pixels = static_cast<uint8_t*>(bitmap.lockPixels());
  for (int y = 0; y < kSource; ++y) {
    for (int x = 0; x < kSource; ++x) {
      pixels[y * bitmap.rowBytes() + x] = static_cast<uint8_t>(std::lround(SourceAlpha(x, y) * 255));
    }
  }
  bitmap.unlockPixels();
  return Image::MakeFrom(bitmap);
}

int Tile(int v, int size, TileMode mode, bool* outside) {
  *outside = false;
  switch (mode) {
    case TileMode::Clamp:
      return std::clamp(v, 0, size - 1);
    case TileMode::Repeat:
      return ((v % size) + size) % size;
    case TileMode::Mirror: {
      int period = 2 * size;
      int m = ((v % period) + period) % period;
      return m < size ? m : period - 1 - m;
    }
    case TileMode::Decal:
      *outside = v < 0 || v >= size;
      return v;
  }
  return v;
}

std::vector<double> Kernel(double sigma) {
  if (sigma <= 0) return {1.0};
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> k(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (auto& w : k) w /= sum;
  return k;
}

// The blurred alpha at source pixel (x, y), in double precision.
double Reference(int x, int y, double sigmaX, double sigmaY, TileMode mode) {
  const auto kx = Kernel(sigmaX);
  const auto ky = Kernel(sigmaY);
  const int rx = static_cast<int>(kx.size() / 2);
  const int ry = static_cast<int>(ky.size() / 2);
  double total = 0;
  for (int j = -ry; j <= ry; ++j) {
    for (int i = -rx; i <= rx; ++i) {
      bool outX = false, outY = false;
      int u = Tile(x + i, kSource, mode, &outX);
      int v = Tile(y + j, kSource, mode, &outY);
      if (outX || outY) continue;
      total += SourceAlpha(u, v) * kx[i + rx] * ky[j + ry];
    }
  }
  return total;
}

struct BlurRow {
  float sigmaX;
  float sigmaY;
  TileMode mode;
  int tolerance;  // worst difference allowed, of 255
};

// Every axis combination, sigmas from 0.5 to 40 and every tile mode, against the CPU Gaussian
// (kernels reach 3 sigma; two passes round through 8 bits between them). Sigmas above 10 run on a
// downscaled copy: looser there.
TEST(BlurImageFilterTest, MatchesADoublePrecisionGaussian) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto source = SourceImage();
  ASSERT_NE(source, nullptr);
  const std::vector<BlurRow> rows = {
      {0.5f, 0.5f, TileMode::Decal, 8}, {1.5f, 1.5f, TileMode::Decal, 8}, {3, 0, TileMode::Decal, 8},
      {0, 5, TileMode::Decal, 8},       {6, 2, TileMode::Decal, 8},       {10, 10, TileMode::Decal, 8},
      {20, 20, TileMode::Decal, 12},    {40, 8, TileMode::Decal, 16},     {2, 2, TileMode::Clamp, 8},
      {4, 1, TileMode::Repeat, 8},      {1, 4, TileMode::Mirror, 8},      {1.5f, 1.5f, TileMode::Mirror, 8},
  };
  for (const auto& row : rows) {
    const std::string name = "blur " + std::to_string(row.sigmaX) + " x " + std::to_string(row.sigmaY) +
                             " mode " + std::to_string(static_cast<int>(row.mode));
    SCOPED_TRACE(name);
    auto filter = ImageFilter::Blur(row.sigmaX, row.sigmaY, row.mode);
    ASSERT_NE(filter, nullptr);
    Point offset;
    auto blurred = source->makeWithFilter(filter, &offset);
    ASSERT_NE(blurred, nullptr);
    GPUCase gpuCase;
    gpuCase.name = name;
    gpuCase.width = blurred->width();
    gpuCase.height = blurred->height();
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Paint paint;
      paint.setColor({0, 0, 0, 1});
      backend.drawImage(blurred, SamplingOptions{FilterMode::Nearest, MipmapMode::None}, Matrix::I(),
                        ClipStack(), paint);
      backend.flush();
    };
    auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(gpuCase.width * gpuCase.height * 4));
    int worst = 0;
    for (int y = 0; y < gpuCase.height; ++y) {
      for (int x = 0; x < gpuCase.width; ++x) {
        const int sourceX = x + static_cast<int>(offset.x);
        const int sourceY = y + static_cast<int>(offset.y);
        // Repeated and mirrored sources are blurred from the part the output covers, so the
        // band outside the source reflects that part, not the whole tiled plane.
        const bool tiled = row.mode == TileMode::Repeat || row.mode == TileMode::Mirror;
        if (tiled && (sourceX < 0 || sourceY < 0 || sourceX >= kSource || sourceY >= kSource)) continue;
        const double expected = Reference(x + static_cast<int>(offset.x), y + static_cast<int>(offset.y),
                                          row.sigmaX, row.sigmaY, row.mode) *
                                255;
        const int actual = pixels[(y * gpuCase.width + x) * 4 + 3];
        const int d = static_cast<int>(std::lround(std::fabs(actual - expected)));
        worst = std::max(worst, d);
      }
    }
    EXPECT_LE(worst, row.tolerance);
  }
}

TEST(BlurImageFilterTest, FactoryAndBounds) {
  EXPECT_EQ(ImageFilter::Blur(0, 0, TileMode::Decal), nullptr);
  EXPECT_EQ(ImageFilter::Blur(-1, 2, TileMode::Decal), nullptr);
  EXPECT_EQ(ImageFilter::Blur(2, NAN, TileMode::Decal), nullptr);
  auto filter = ImageFilter::Blur(0, 5, TileMode::Decal);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->type(), ImageFilter::Type::Blur);
  EXPECT_EQ(ImageFilter::Blur(10, 10)->filterBounds(Rect::MakeEmpty()), Rect::MakeLTRB(-20, -20, 20, 20));
  EXPECT_EQ(MaxBlurSigma(), 10.0f);
}

}  // namespace
}  // namespace vexa
