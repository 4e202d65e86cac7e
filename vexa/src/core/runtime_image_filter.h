#pragma once

#include <memory>

#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/runtime_effect.h"

namespace vexa {

// Runs a runtime effect over the source and the effect's extra inputs as a render task of its
// own; the result is a texture the base processor samples.
class RuntimeImageFilter final : public ImageFilter {
 public:
  // Null without an effect.
  static std::shared_ptr<ImageFilter> Make(std::shared_ptr<RuntimeEffect> effect);

  explicit RuntimeImageFilter(std::shared_ptr<RuntimeEffect> effect) : effect_(std::move(effect)) {}

  Type type() const override { return Type::Runtime; }
  // A render target of the bounds' size into which the effect draws; null (nothing recorded) when
  // the target, the source's texture or an extra input's texture cannot be had.
  std::shared_ptr<TextureProxy> lockTextureProxy(std::shared_ptr<Image> source, const Rect& renderBounds,
                                                 const TPArgs& args) const override;

  const std::shared_ptr<RuntimeEffect>& effect() const { return effect_; }

 protected:
  // The effects run through this filter (colour correction) keep the rectangle unchanged.
  Rect onFilterBounds(const Rect& rect, MapDirection) const override { return rect; }

 private:
  std::shared_ptr<RuntimeEffect> effect_;
};

}  // namespace vexa
