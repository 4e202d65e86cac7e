#include "vexa/src/layers/shadow_style.h"

#include <cmath>

#include "vexa/src/core/image_filter.h"
#include "vexa/src/layers/layer_draw_params.h"

namespace vexa {

void ShadowStyle::setFilterValue(float* field, float value) {
  if (!(*field != value)) return;
  *field = value;
  cachedFilter_ = nullptr;
  invalidateTransform();
}

void ShadowStyle::setColor(const Color& color) {
  if (color_.red == color.red && color_.green == color.green && color_.blue == color.blue &&
      color_.alpha == color.alpha) {
    return;
  }
  color_ = color;
  cachedFilter_ = nullptr;
  invalidateTransform();
}

void ShadowStyle::setSpread(float spread) {
  if (!(spread_ != spread)) return;
  spread_ = spread;
  invalidateTransform();
}

std::shared_ptr<ImageFilter> ShadowStyle::shadowFilter(float scale) const {
  if (cachedFilter_ != nullptr && cachedScale_ == scale) return cachedFilter_;
  cachedFilter_ = makeShadowFilter(offsetX_ * scale, offsetY_ * scale, blurX_ * scale, blurY_ * scale);
  cachedScale_ = scale;
  return cachedFilter_;
}

SamplingOptions ShadowStyle::shadowSampling() const {
  if (std::fabs(blurX_) > kMinDrawScale || std::fabs(blurY_) > kMinDrawScale) {
    return {FilterMode::Linear, MipmapMode::Linear};
  }
  return {FilterMode::Nearest, MipmapMode::None};
}

bool ShadowStyle::hasSpread() const {
  return std::fabs(spread_) > kMinDrawScale;
}

}  // namespace vexa
