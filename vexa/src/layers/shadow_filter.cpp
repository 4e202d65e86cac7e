#include "vexa/src/layers/shadow_filter.h"

#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image_filter.h"

namespace vexa {

namespace {

// Stores a changed value; NaN always counts as a change.
template <typename T>
bool Store(T* field, const T& value) {
  if (*field == value) return false;
  *field = value;
  return true;
}

}  // namespace

void ShadowFilter::setOffsetX(float value) {
  if (Store(&offsetX_, value)) invalidateFilter();
}

void ShadowFilter::setOffsetY(float value) {
  if (Store(&offsetY_, value)) invalidateFilter();
}

void ShadowFilter::setBlurX(float value) {
  if (Store(&blurX_, value)) invalidateFilter();
}

void ShadowFilter::setBlurY(float value) {
  if (Store(&blurY_, value)) invalidateFilter();
}

void ShadowFilter::setColor(const Color& color) {
  if (Store(&color_, color)) invalidateFilter();
}

void ShadowFilter::setShadowOnly(bool value) {
  if (Store(&shadowOnly_, value)) invalidateFilter();
}

std::shared_ptr<DropShadowFilter> DropShadowFilter::Make(float offsetX, float offsetY, float blurX,
                                                         float blurY, const Color& color, bool shadowOnly) {
  return std::shared_ptr<DropShadowFilter>(
      new DropShadowFilter(offsetX, offsetY, blurX, blurY, color, shadowOnly));
}

std::shared_ptr<ImageFilter> DropShadowFilter::onCreateImageFilter(float scale) {
  if (shadowOnly_) {
    return DropShadowImageFilter::MakeShadowOnly(offsetX_ * scale, offsetY_ * scale, blurX_ * scale,
                                                 blurY_ * scale, color_);
  }
  return DropShadowImageFilter::Make(offsetX_ * scale, offsetY_ * scale, blurX_ * scale, blurY_ * scale,
                                     color_);
}

std::shared_ptr<InnerShadowFilter> InnerShadowFilter::Make(float offsetX, float offsetY, float blurX,
                                                           float blurY, const Color& color, bool shadowOnly) {
  return std::shared_ptr<InnerShadowFilter>(
      new InnerShadowFilter(offsetX, offsetY, blurX, blurY, color, shadowOnly));
}

std::shared_ptr<ImageFilter> InnerShadowFilter::onCreateImageFilter(float scale) {
  if (shadowOnly_) {
    return ImageFilter::InnerShadowOnly(offsetX_ * scale, offsetY_ * scale, blurX_ * scale, blurY_ * scale,
                                        color_);
  }
  return ImageFilter::InnerShadow(offsetX_ * scale, offsetY_ * scale, blurX_ * scale, blurY_ * scale, color_);
}

}  // namespace vexa
