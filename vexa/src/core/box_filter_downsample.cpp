#include "vexa/src/core/box_filter_downsample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexa/src/core/box_row_kernels.h"
#include "vexa/src/core/print_error.h"

namespace vexa {
namespace {

constexpr const char* kSourcePath = "vexa/src/core/BoxFilterDownsample";

// The fatal-check lines are part of the message callers and logs know this downsampler by.
constexpr int kLinePixels = 380;
constexpr int kLineSizes = 382;
constexpr int kLineRowBytes = 383;
constexpr int kLineLarger = 384;
constexpr int kLineRowOrder = 442;
constexpr int kLineLeading = 108;
constexpr int kLineWhole = 115;
constexpr int kLineTrailing = 122;
constexpr int kLineChannels = 192;

[[noreturn]] void fatal(int line, const char* condition) {
  PrintError("%s:%d: fatal error: \"%s\"\n", kSourcePath, line, condition);
  std::fflush(stderr);
  std::abort();
}

#define VEXA_BOX_CHECK(cond, line)   \
  do {                               \
    if (!(cond)) fatal(line, #cond); \
  } while (false)

// lrintf under the default rounding mode (nearest, ties to even) without the libm call, clamped to
// a byte.
inline uint8_t roundToByte(float value) {
#if defined(__SSE2__)
  const int32_t rounded = _mm_cvtss_si32(_mm_set_ss(value));
#else
  const long rounded = lrintf(value);
#endif
  return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// Allocates `count` elements, throwing std::bad_alloc (never wrapping) when the byte size
// cannot be represented.
template <typename T>
std::unique_ptr<T[]> allocateArray(uint64_t count) {
  if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return std::unique_ptr<T[]>(new T[static_cast<size_t>(count)]);
}

// The integer path's sampler for equal power-of-two factors.
struct IntegerBoxSampler {
  int32_t sx = 0;
  int32_t sy = 0;
  int32_t channelNum = 0;
  bool enabled = false;
  int32_t srcRowBytes = 0;
  int32_t dstRowBytes = 0;
  BoxRowKernel kernel = nullptr;
  // 64-bit so that boxes of 2^16 x 2^16 pixels and more keep the round-half-up rule; the vector
  // kernels only see biases that fit their 32-bit argument.
  int64_t bias = 0;
  int32_t shift = 0;

  int32_t operator()(const uint8_t* srcRow, uint8_t* dstRow, int32_t count) const {
    if (!enabled) return 0;
    int32_t done = 0;
    if (bias <= INT32_MAX) {
      done = kernel(channelNum, srcRowBytes, dstRowBytes, srcRow, dstRow, count, sx,
                    static_cast<int32_t>(bias), shift);
    }
    if (channelNum != 1 && channelNum != 4) fatal(kLineChannels, "channelNum == 4");
    if (channelNum == 4) done -= done % 4;
    // Square boxes only (sx == sy when enabled); the rest in 64-bit arithmetic.
    DownsampleRowReference(channelNum, srcRowBytes, srcRow, dstRow, done, count, sx, bias, shift);
    return count;
  }
};

BoxRowKernel kernelForBox(int32_t size) {
  switch (size) {
    case 2:
      return DownsampleRow2x2;
    case 4:
      return DownsampleRow4x4;
    case 8:
      return DownsampleRow8x8;
    case 16:
      return DownsampleRow16x16;
    default:
      return DownsampleRowNxN;
  }
}

int32_t log2Of(uint64_t powerOfTwo) {
  int32_t bits = 0;
  while (powerOfTwo > 1) {
    powerOfTwo >>= 1;
    ++bits;
  }
  return bits;
}

template <typename Sum>
void addRow(const uint8_t* __restrict row, Sum* __restrict sums, int64_t columns) {
  int64_t k = 0;
  // Fixed blocks of 16 let the compiler use vector adds without a cost model for the tail.
  for (; k + 16 <= columns; k += 16) {
    for (int j = 0; j < 16; ++j) sums[k + j] += row[k + j];
  }
  for (; k < columns; ++k) sums[k] += row[k];
}

template <int kChannels, typename Sum>
void boxesFromColumns(const Sum* __restrict sums, uint8_t* __restrict dstRow, int32_t count, int32_t sx,
                      float reciprocal) {
  const Sum* box = sums;
  for (int32_t i = 0; i < count; i += kChannels, box += static_cast<int64_t>(sx) * kChannels) {
    uint64_t sum[kChannels] = {};
    for (int32_t c = 0; c < sx; ++c) {
      for (int ch = 0; ch < kChannels; ++ch) sum[ch] += box[static_cast<int64_t>(c) * kChannels + ch];
    }
    for (int ch = 0; ch < kChannels; ++ch)
      dstRow[i + ch] = roundToByte(static_cast<float>(sum[ch]) * reciprocal);
  }
}

template <typename Sum>
void unequalBoxRows(const uint8_t* src, const PixelLayout& in, uint8_t* dst, const PixelLayout& out,
                    int32_t channelNum, int32_t sx, int32_t sy, int64_t columns, float reciprocal) {
  auto columnSums = allocateArray<Sum>(static_cast<uint64_t>(columns));
  Sum* sums = columnSums.get();
  const int32_t count = out.width * channelNum;
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* srcRow = src + static_cast<int64_t>(y) * sy * in.rowBytes;
    uint8_t* dstRow = dst + static_cast<int64_t>(y) * out.rowBytes;
    std::fill(sums, sums + columns, Sum{0});
    for (int32_t r = 0; r < sy; ++r) {
      addRow(srcRow + static_cast<int64_t>(r) * in.rowBytes, sums, columns);
    }
    if (channelNum == 4) {
      boxesFromColumns<4>(sums, dstRow, count, sx, reciprocal);
    } else {
      boxesFromColumns<1>(sums, dstRow, count, sx, reciprocal);
    }
  }
}

void integerDownsample(const uint8_t* src, const PixelLayout& in, uint8_t* dst, const PixelLayout& out,
                       int32_t channelNum, int32_t sx, int32_t sy) {
  IntegerBoxSampler sampler;
  sampler.sx = sx;
  sampler.sy = sy;
  sampler.channelNum = channelNum;
  sampler.srcRowBytes = in.rowBytes;
  sampler.dstRowBytes = out.rowBytes;
  sampler.enabled = sx == sy && (sx & (sx - 1)) == 0;
  const uint64_t area = static_cast<uint64_t>(sx) * static_cast<uint64_t>(sy);
  if (sampler.enabled) {
    // Sides are below 2^30, so the area stays below 2^60 and the 64-bit shift is defined.
    sampler.bias = static_cast<int64_t>(area / 2);
    sampler.shift = log2Of(area);
    sampler.kernel = kernelForBox(sx);
  }
  const float reciprocal = 1.0f / static_cast<float>(area);
  const int32_t count = out.width * channelNum;
  // Without the sampler every byte is a box sum: the band's rows are first summed column by column
  // (32-bit while sy x 255 fits), so the source is read once and in order.
  const int64_t columns = static_cast<int64_t>(out.width) * sx * channelNum;
  if (!sampler.enabled) {
    if (static_cast<uint64_t>(sy) * 255 <= UINT32_MAX) {
      unequalBoxRows<uint32_t>(src, in, dst, out, channelNum, sx, sy, columns, reciprocal);
    } else {
      unequalBoxRows<uint64_t>(src, in, dst, out, channelNum, sx, sy, columns, reciprocal);
    }
    return;
  }
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* srcRow = src + static_cast<int64_t>(y) * sy * in.rowBytes;
    uint8_t* dstRow = dst + static_cast<int64_t>(y) * out.rowBytes;
    // The enabled sampler writes the whole row: its kernel's prefix, then the rest by the same
    // formula, so nothing is left for the single-precision rule of unequal boxes.
    sampler(srcRow, dstRow, count);
  }
}

// rowBuffer[e.dstIndex + ch] += source byte * e.weight over the table, multiply then add.
template <int kChannels>
void horizontalPass(const uint8_t* srcRow, const BoxFilterEntry* xtab, int32_t nx, float* rowBuffer) {
  for (int32_t e = 0; e < nx; ++e) {
    const BoxFilterEntry& entry = xtab[e];
    const uint8_t* in = srcRow + entry.srcIndex;
    float* out = rowBuffer + entry.dstIndex;
    for (int ch = 0; ch < kChannels; ++ch) {
      const float product = static_cast<float>(in[ch]) * entry.weight;
      out[ch] = out[ch] + product;
    }
  }
}

void flushRow(const float* accumulator, int32_t count, uint8_t* dstRow) {
  for (int32_t i = 0; i < count; ++i) dstRow[i] = roundToByte(accumulator[i]);
}

void generalDownsample(const uint8_t* src, const PixelLayout& in, uint8_t* dst, const PixelLayout& out,
                       int32_t channelNum, double scaleX, double scaleY) {
  const uint64_t tableSize = 2 * (static_cast<uint64_t>(in.width) + static_cast<uint64_t>(in.height));
  auto tables = allocateArray<BoxFilterEntry>(tableSize);
  BoxFilterEntry* xtab = tables.get();
  BoxFilterEntry* ytab = xtab + 2 * static_cast<int64_t>(in.width);
  const int32_t nx = BuildBoxFilterTable(in.width, out.width, channelNum, scaleX, xtab);
  const int32_t ny = BuildBoxFilterTable(in.height, out.height, 1, scaleY, ytab);

  auto rowStarts = allocateArray<int32_t>(static_cast<uint64_t>(out.height) + 1);
  std::fill(rowStarts.get(), rowStarts.get() + out.height + 1, ny);
  int32_t dstY = 0;
  if (!(ny > 0 && ytab[0].dstIndex == dstY)) fatal(kLineRowOrder, "ytab[k].dstIndex == dstY");
  rowStarts[0] = 0;
  ++dstY;
  for (int32_t k = 1; k < ny; ++k) {
    if (ytab[k].dstIndex == ytab[k - 1].dstIndex) continue;
    if (!(ytab[k].dstIndex == dstY && dstY < out.height)) fatal(kLineRowOrder, "ytab[k].dstIndex == dstY");
    rowStarts[dstY] = k;
    ++dstY;
  }
  rowStarts[dstY] = ny;

  const int32_t rowFloats = out.width * channelNum;
  auto buffers = allocateArray<float>(2 * static_cast<uint64_t>(rowFloats));
  float* rowBuffer = buffers.get();
  float* accumulator = rowBuffer + rowFloats;
  std::fill(accumulator, accumulator + rowFloats, 0.0f);
  int64_t currentRow = ytab[0].dstIndex;
  int64_t filteredRow = -1;
  for (int32_t k = rowStarts[0]; k < rowStarts[out.height]; ++k) {
    // A source row shared by two destination rows has consecutive entries: its horizontal pass
    // is the same both times, so it is kept rather than computed again.
    if (ytab[k].srcIndex != filteredRow) {
      std::fill(rowBuffer, rowBuffer + rowFloats, 0.0f);
      const uint8_t* srcRow = src + ytab[k].srcIndex * in.rowBytes;
      if (channelNum == 4) {
        horizontalPass<4>(srcRow, xtab, nx, rowBuffer);
      } else {
        horizontalPass<1>(srcRow, xtab, nx, rowBuffer);
      }
      filteredRow = ytab[k].srcIndex;
    }
    if (ytab[k].dstIndex == currentRow) {
      AccumulateRow(rowBuffer, rowFloats, ytab[k].weight, accumulator);
    } else {
      flushRow(accumulator, rowFloats, dst + currentRow * out.rowBytes);
      ScaleRow(rowBuffer, rowFloats, ytab[k].weight, accumulator);
      currentRow = ytab[k].dstIndex;
    }
  }
  flushRow(accumulator, rowFloats, dst + currentRow * out.rowBytes);
}

}  // namespace

int32_t BuildBoxFilterTable(int32_t srcSize, int32_t dstSize, int32_t stride, double scale,
                            BoxFilterEntry* table) {
  int64_t k = 0;
  const int64_t room = static_cast<int64_t>(srcSize) * 2;
  for (int32_t j = 0; j < dstSize; ++j) {
    const double s0 = j * scale;
    const double s1 = s0 + scale;
    const double cov = std::min(srcSize - s0, scale);
    const int32_t c0 = static_cast<int32_t>(std::ceil(s0));
    const int32_t c1 = std::min(static_cast<int32_t>(std::floor(s1)), srcSize - 1);
    const int32_t a = std::min(c0, c1);
    const int64_t dstIndex = static_cast<int64_t>(j) * stride;
    if (a - s0 > 0.001) {
      if (!(k < room)) fatal(kLineLeading, "k < srcSize * 2");
      table[k++] = {static_cast<int64_t>(a - 1) * stride, dstIndex, static_cast<float>((a - s0) / cov)};
    }
    if (c1 > c0) {
      for (int32_t p = a; p < c1; ++p) {
        if (!(k < room)) fatal(kLineWhole, "k < srcSize * 2");
        table[k++] = {static_cast<int64_t>(p) * stride, dstIndex, static_cast<float>(1.0 / cov)};
      }
    }
    const double rem = s1 - c1;
    if (rem > 0.001) {
      if (!(k < room)) fatal(kLineTrailing, "k < srcSize * 2");
      table[k++] = {static_cast<int64_t>(c1) * stride, dstIndex,
                    static_cast<float>(std::min(cov, std::min(1.0, rem)) / cov)};
    }
  }
  return static_cast<int32_t>(k);
}

void BoxFilterDownsample(const void* inputPixels, const PixelLayout& inputLayout, void* outputPixels,
                         const PixelLayout& outputLayout, bool singleChannel) {
  VEXA_BOX_CHECK(inputPixels != nullptr && outputPixels != nullptr, kLinePixels);
  VEXA_BOX_CHECK(
      inputLayout.width > 0 && inputLayout.height > 0 && outputLayout.width > 0 && outputLayout.height > 0,
      kLineSizes);
  VEXA_BOX_CHECK(inputLayout.rowBytes > 0 && outputLayout.rowBytes > 0, kLineRowBytes);
  VEXA_BOX_CHECK(outputLayout.width <= inputLayout.width && outputLayout.height <= inputLayout.height,
                 kLineLarger);
  const int32_t channelNum = singleChannel ? 1 : 4;
  const auto* src = static_cast<const uint8_t*>(inputPixels);
  auto* dst = static_cast<uint8_t*>(outputPixels);
  const double scaleX = static_cast<double>(inputLayout.width) / outputLayout.width;
  const double scaleY = static_cast<double>(inputLayout.height) / outputLayout.height;
  const long sx = lrint(scaleX);
  const long sy = lrint(scaleY);
  constexpr double kEpsilon = 2.220446049250313e-16;
  if (std::fabs(scaleX - sx) < kEpsilon && std::fabs(scaleY - sy) < kEpsilon) {
    integerDownsample(src, inputLayout, dst, outputLayout, channelNum, static_cast<int32_t>(sx),
                      static_cast<int32_t>(sy));
  } else {
    generalDownsample(src, inputLayout, dst, outputLayout, channelNum, scaleX, scaleY);
  }
}

}  // namespace vexa
