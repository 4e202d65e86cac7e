#include "vexa/src/layers/color_matrix_filter.h"

#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/shader.h"

namespace vexa {

std::shared_ptr<ColorMatrixFilter> ColorMatrixFilter::Make(const std::array<float, 20>& matrix) {
  return std::shared_ptr<ColorMatrixFilter>(new ColorMatrixFilter(matrix));
}

std::shared_ptr<ImageFilter> ColorMatrixFilter::onCreateImageFilter(float) {
  return ImageFilter::ColorFilter(ColorFilter::Matrix(matrix_.data()));
}

}  // namespace vexa
