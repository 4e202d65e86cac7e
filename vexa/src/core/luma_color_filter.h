#pragma once

#include <memory>

#include "vexa/src/core/shader.h"

namespace vexa {

// Turns a colour into its luma in all four channels (weights of the destination gamut); the
// luminance masks read the result's alpha.
class LumaColorFilter final : public ColorFilter {
 public:
  static constexpr int32_t kType = 4;

  int32_t type() const override { return kType; }
  bool isEqual(const ColorFilter& other) const override { return other.type() == kType; }
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;
};

}  // namespace vexa
