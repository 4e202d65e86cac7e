#include "vexa/src/layers/blur_filter.h"

#include "vexa/src/core/image_filter.h"

namespace vexa {

std::shared_ptr<BlurFilter> BlurFilter::Make(float blurX, float blurY, TileMode tileMode) {
  return std::shared_ptr<BlurFilter>(new BlurFilter(blurX, blurY, tileMode));
}

void BlurFilter::setBlurX(float blurX) {
  if (!(blurX_ != blurX)) return;
  blurX_ = blurX;
  invalidateFilter();
}

void BlurFilter::setBlurY(float blurY) {
  if (!(blurY_ != blurY)) return;
  blurY_ = blurY;
  invalidateFilter();
}

std::shared_ptr<ImageFilter> BlurFilter::onCreateImageFilter(float scale) {
  return ImageFilter::Blur(blurX_ * scale, blurY_ * scale, tileMode_);
}

}  // namespace vexa
