#pragma once

#include <cstdint>

namespace vexa {

// Row kernels of the box-filter downsampler. Each name is one entry point that jumps to the
// build chosen once per process for the running processor (highway dynamic dispatch); every build
// writes the same bytes.
//
// Integer kernels average square boxes of side `boxSize` over a band of `boxSize` source rows
// starting at `src`: destination byte i (one channel) or 4p + ch (four channels) becomes
// (sum + bias) >> shift. They work in whole vector steps and return how many destination bytes
// they wrote (a prefix of `count`); the caller finishes the rest with the same formula. A
// channel count other than 1 or 4, or a row shorter than one step, gives 0. `dstRowBytes` only
// decides whether aligned stores may be used.
using BoxRowKernel = int32_t (*)(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes,
                                 const uint8_t* src, uint8_t* dst, int32_t count, int32_t boxSize,
                                 int32_t bias, int32_t shift);

int32_t DownsampleRow2x2(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                         uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift);
int32_t DownsampleRow4x4(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                         uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift);
int32_t DownsampleRow8x8(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                         uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift);
int32_t DownsampleRow16x16(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                           uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift);
// Any other power-of-two box (1 copies). Boxes whose sums would not fit 32 bits (side above
// 4096 with four channels) give 0 and are left to the caller's 64-bit arithmetic.
int32_t DownsampleRowNxN(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                         uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift);

// The integer kernels' formula in plain arithmetic for destination bytes [from, count): what the
// vector steps match and what callers use for the bytes the kernels leave. Sums and bias are
// 64-bit, so boxes of any size stay exact.
void DownsampleRowReference(int32_t channelNum, int32_t srcRowBytes, const uint8_t* src, uint8_t* dst,
                            int32_t from, int32_t count, int32_t boxSize, int64_t bias, int32_t shift);

// dst[i] = src[i] * w for i < count; returns count.
int32_t ScaleRow(const float* src, int32_t count, float w, float* dst);
// dst[i] += src[i] * w for i < count; returns count. Whole vectors multiply and add with two
// roundings; on builds with fused multiply-add (AVX2 and up) the trailing count mod vector-width
// elements are fused, so they may differ in the last bit from a 128-bit build.
int32_t AccumulateRow(const float* src, int32_t count, float w, float* dst);

}  // namespace vexa
