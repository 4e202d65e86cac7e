#pragma once

#include "vexa/src/core/matrix.h"

namespace vexa {

class TextureProxy;

// A local-coordinate transform of a fragment processor: the matrix, then the normalisation (and
// flip) of the texture it samples, when there is one.
struct CoordTransform {
  CoordTransform() = default;
  explicit CoordTransform(const Matrix& matrix, const TextureProxy* textureProxy = nullptr)
      : matrix(matrix), textureProxy(textureProxy) {}

  Matrix getTotalMatrix() const;

  Matrix matrix = Matrix::I();
  const TextureProxy* textureProxy = nullptr;
};

}  // namespace vexa
