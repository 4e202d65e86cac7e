#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/data.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/data_source.h"

namespace vexa {

// Stencil triangles of a path: vertices of 20 bytes (x, y, u, v and a zero word).
struct StencilCoverPathBuffer {
  std::shared_ptr<Data> vertices;
  uint64_t vertexCount = 0;
};

// Writes a path as triangle fans around the centre of its bounds, plus one triangle per quadratic
// piece whose curve coordinates (0, 0), (0.5, 0), (1, 1) let the stencil pass cut the curve
// exactly. Straight fan triangles carry (1, 1) at every corner, which keeps every fragment.
class StencilCoverPathGenerator final : public DataSource<StencilCoverPathBuffer> {
 public:
  explicit StencilCoverPathGenerator(std::shared_ptr<Shape> shape) : shape_(std::move(shape)) {}

  std::shared_ptr<StencilCoverPathBuffer> getData() const override;

 private:
  std::shared_ptr<Shape> shape_;
};

}  // namespace vexa
