#pragma once

#include <cstddef>
#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/point.h"

namespace vexa {

class BlockAllocator;
class ColorSpace;
class ColorSpaceXformSteps;

// Per-instance positions (and packed premultiplied colours) of a batch of points, placed in a
// drawing allocator, which it keeps from being cleared while it lives.
class PointInstanceProvider {
 public:
  // Null without an allocator or points, for a count of 0, or when no memory can be had.
  static PointInstanceProvider* Make(BlockAllocator* allocator, const Point* points, const Color* colors,
                                     size_t count, const std::shared_ptr<ColorSpace>& dstColorSpace);
  ~PointInstanceProvider();

  size_t dataSize() const { return dataSize_; }
  // Writes dataSize bytes: per point x, y and, with colours, the packed colour.
  void writeInstances(float* destination) const;

 private:
  PointInstanceProvider(std::shared_ptr<BlockAllocator> allocatorReference,
                        std::unique_ptr<ColorSpaceXformSteps> colorSteps, const Point* points,
                        const Color* colors, size_t count);

  std::shared_ptr<BlockAllocator> allocatorReference_;
  std::unique_ptr<ColorSpaceXformSteps> colorSteps_;
  const Point* points_ = nullptr;
  const Color* colors_ = nullptr;
  size_t count_ = 0;
  size_t dataSize_ = 0;
  bool hasColors_ = false;
};

}  // namespace vexa
