#pragma once

#include <cstdint>

namespace vexa {

// One image buffer as the downsampler sees it: `rowBytes` from one row to the next (rows may be
// padded).
struct PixelLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
};

// One tap of a separable filter table: the first byte of the source sample and of the destination
// sample (both already multiplied by the element stride) and the share of the destination's
// footprint that the source sample covers. Indices are 64-bit so that rows of more than 2^29
// four-byte pixels cannot wrap.
struct BoxFilterEntry {
  int64_t srcIndex = 0;
  int64_t dstIndex = 0;
  float weight = 0.0f;
};

// Shrinks an 8-bit image with a box filter: every destination sample is the area-weighted mean of
// the source samples its footprint covers. One byte a pixel when `singleChannel`, else four
// bytes treated alike (channel order and premultiplication play no part). Only the first
// width x channels bytes of each destination row are written. Violated preconditions (null
// pixels, empty sizes or strides, a destination larger than the source) print a fatal error and
// abort. Working memory is per call; a size that cannot be allocated throws std::bad_alloc.
void BoxFilterDownsample(const void* inputPixels, const PixelLayout& inputLayout, void* outputPixels,
                         const PixelLayout& outputLayout, bool singleChannel);

// Fills the filter table of one axis and returns the number of entries written; `table` must have
// room for 2 x srcSize entries.
int32_t BuildBoxFilterTable(int32_t srcSize, int32_t dstSize, int32_t stride, double scale,
                            BoxFilterEntry* table);

}  // namespace vexa
