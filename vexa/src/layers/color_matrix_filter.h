#pragma once

#include <array>
#include <memory>

#include "vexa/src/layers/layer_filter.h"

namespace vexa {

// Applies a colour matrix to the layer's image: four rows (red, green, blue, alpha) of five
// values, the fifth added.
class ColorMatrixFilter : public LayerFilter {
 public:
  static std::shared_ptr<ColorMatrixFilter> Make(const std::array<float, 20>& matrix);

  int32_t type() const override { return 3; }
  const std::array<float, 20>& matrix() const { return matrix_; }

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override;

 private:
  explicit ColorMatrixFilter(const std::array<float, 20>& matrix) : matrix_(matrix) {}

  std::array<float, 20> matrix_;
};

}  // namespace vexa
