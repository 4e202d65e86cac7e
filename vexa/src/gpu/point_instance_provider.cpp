#include "vexa/src/gpu/point_instance_provider.h"

#include <cstring>
#include <new>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/premul_color.h"

namespace vexa {

PointInstanceProvider* PointInstanceProvider::Make(BlockAllocator* allocator, const Point* points,
                                                   const Color* colors, size_t count,
                                                   const std::shared_ptr<ColorSpace>& dstColorSpace) {
  if (allocator == nullptr || points == nullptr || count == 0) return nullptr;
  std::unique_ptr<ColorSpaceXformSteps> steps;
  if (colors != nullptr && NeedConvertColorSpace(ColorSpace::MakeSRGB(), dstColorSpace)) {
    steps = std::make_unique<ColorSpaceXformSteps>(ColorSpace::MakeSRGB().get(), AlphaType::Premultiplied,
                                                   dstColorSpace.get(), AlphaType::Premultiplied);
  }
  auto reference = allocator->addReference();
  void* memory = allocator->allocate(sizeof(PointInstanceProvider), alignof(PointInstanceProvider));
  if (memory == nullptr) return nullptr;
  return new (memory) PointInstanceProvider(std::move(reference), std::move(steps), points, colors, count);
}

PointInstanceProvider::PointInstanceProvider(std::shared_ptr<BlockAllocator> allocatorReference,
                                             std::unique_ptr<ColorSpaceXformSteps> colorSteps,
                                             const Point* points, const Color* colors, size_t count)
    : allocatorReference_(std::move(allocatorReference)),
      colorSteps_(std::move(colorSteps)),
      points_(points),
      colors_(colors),
      count_(count),
      dataSize_(count * (colors != nullptr ? 12 : 8)),
      hasColors_(colors != nullptr) {}

PointInstanceProvider::~PointInstanceProvider() = default;

void PointInstanceProvider::writeInstances(float* destination) const {
  for (size_t i = 0; i < count_; ++i) {
    *destination++ = points_[i].x;
    *destination++ = points_[i].y;
    if (hasColors_) {
      const uint32_t packed = PackPremulColor(colors_[i], colorSteps_.get());
      std::memcpy(destination++, &packed, sizeof(packed));
    }
  }
}

}  // namespace vexa
