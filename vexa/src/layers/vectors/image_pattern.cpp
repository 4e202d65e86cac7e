#include "vexa/src/layers/vectors/image_pattern.h"

#include <algorithm>

#include "vexa/src/core/image.h"

namespace vexa {

std::shared_ptr<ImagePattern> ImagePattern::Make(std::shared_ptr<Image> image, TileMode tileModeX,
                                                 TileMode tileModeY, const SamplingOptions& sampling) {
  if (image == nullptr) return nullptr;
  return std::shared_ptr<ImagePattern>(new ImagePattern(std::move(image), tileModeX, tileModeY, sampling));
}

void ImagePattern::setImage(std::shared_ptr<Image> image) {
  if (image == image_) return;
  image_ = std::move(image);
  invalidateContent();
}

std::shared_ptr<Shader> ImagePattern::getShader() const {
  auto shader = ImageShader::Make(image_, tileModeX_, tileModeY_, sampling_);
  if (shader == nullptr || matrix_.isIdentity()) return shader;
  return shader->makeWithMatrix(matrix_);
}

Matrix ImagePattern::getScaleMatrix(const Rect& target) const {
  if (target.isEmpty() || image_ == nullptr || image_->width() <= 0 || image_->height() <= 0)
    return Matrix::I();
  const Rect bounds = matrix_.mapRect(image_->bounds());
  if (bounds.isEmpty()) return Matrix::I();
  const float sx = target.width() / bounds.width();
  const float sy = target.height() / bounds.height();
  Matrix result = Matrix::MakeTrans(-bounds.left, -bounds.top);
  if (scaleMode_ == 1) {
    result.postScale(sx, sy);
    result.postTranslate(target.left, target.top);
    return result;
  }
  if (scaleMode_ != 2 && scaleMode_ != 3) return Matrix::I();
  const float s = scaleMode_ == 2 ? std::min(sx, sy) : std::max(sx, sy);
  result.postScale(s, s);
  result.postTranslate(target.left + (target.width() - bounds.width() * s) / 2,
                       target.top + (target.height() - bounds.height() * s) / 2);
  return result;
}

}  // namespace vexa
