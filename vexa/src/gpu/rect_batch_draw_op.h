#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/rects_vertex_generator.h"

namespace vexa {

class Context;
class GPUBufferProxy;

// Draws a batch of rectangles (filled or stroked, with or without anti-aliasing, optionally
// textured) whose vertices a rectangle vertex generator writes, with a shared index pattern.
class RectBatchDrawOp final : public StandardDrawOp {
 public:
  // Placed in the context's drawing allocator; takes the generator (placed there too). Null for a
  // null generator.
  static PlacementPtr<RectBatchDrawOp> Make(Context* context, RectsVertexGenerator* generator,
                                            uint32_t renderFlags);

  RectBatchDrawOp(BlockAllocator* allocator, const RectsVertexGenerator& generator);

  uint32_t type() const override { return 0; }
  // Anti-aliased edges give coverage, which a replacing blend mode must blend by, not multiply in.
  bool hasCoverage() const override { return aaType_ == AAType::Coverage || DrawOp::hasCoverage(); }
  size_t rectCount() const { return rectCount_; }
  const std::optional<Color>& commonColor() const { return commonColor_; }
  const std::optional<Matrix>& uvMatrix() const { return uvMatrix_; }
  bool hasSubset() const { return hasSubset_; }
  bool hasIndexBuffer() const { return indexBuffer_ != nullptr; }
  // Indices drawn per rectangle for the op's kind; 0 for an unknown join.
  uint32_t indicesPerRect() const;

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  size_t rectCount_ = 0;
  RectStrokeStyle strokeStyle_;
  std::optional<Color> commonColor_;
  std::optional<Matrix> uvMatrix_;
  bool hasSubset_ = false;
  std::shared_ptr<GPUBufferProxy> indexBuffer_;
  std::shared_ptr<VertexBufferView> vertexBuffer_;
};

}  // namespace vexa
