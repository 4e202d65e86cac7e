#include "vexa/src/layers/blend_filter.h"

#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/shader.h"

namespace vexa {

std::shared_ptr<BlendFilter> BlendFilter::Make(const Color& color, BlendMode blendMode) {
  return std::shared_ptr<BlendFilter>(new BlendFilter(color, blendMode));
}

void BlendFilter::setColor(const Color& color) {
  if (color_ == color) return;
  color_ = color;
  invalidateFilter();
}

std::shared_ptr<ImageFilter> BlendFilter::onCreateImageFilter(float) {
  return ImageFilter::ColorFilter(ColorFilter::Blend(color_, blendMode_));
}

}  // namespace vexa
