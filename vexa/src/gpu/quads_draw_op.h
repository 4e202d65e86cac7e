#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/quads_vertex_provider.h"

namespace vexa {

class Context;
class GPUBufferProxy;

// Draws a batch of quads, each under its own matrix with per-edge anti-aliasing, in one draw
// through the per-edge anti-aliased quad processor. The caller adds the colour processor.
class QuadsDrawOp final : public StandardDrawOp {
 public:
  // Placed in the context's drawing allocator; takes the provider. Null for a null provider.
  static PlacementPtr<QuadsDrawOp> Make(Context* context, QuadsVertexProvider* provider,
                                        uint32_t renderFlags);

  QuadsDrawOp(BlockAllocator* allocator, const QuadsVertexProvider& provider);

  bool hasCoverage() const override { return aaType_ == AAType::Coverage || DrawOp::hasCoverage(); }
  uint32_t type() const override { return 4; }
  size_t quadCount() const { return quadCount_; }
  const std::optional<Color>& commonColor() const { return commonColor_; }
  const std::optional<Matrix>& uvMatrix() const { return uvMatrix_; }
  bool hasIndexBuffer() const { return indexBuffer_ != nullptr; }
  // Indices one draw uses: 30 per quad with coverage, 6 otherwise; 0 for a triangle strip.
  uint32_t indexCount() const;

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  size_t quadCount_ = 0;
  std::optional<Color> commonColor_;
  std::optional<Matrix> uvMatrix_;
  std::shared_ptr<GPUBufferProxy> indexBuffer_;
  std::shared_ptr<VertexBufferView> vertexBuffer_;
};

}  // namespace vexa
