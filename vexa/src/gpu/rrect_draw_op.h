#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/rrects_vertex_provider.h"

namespace vexa {

class Context;
class GPUBufferProxy;

// Draws a batch of rounded rectangles (filled or stroked, each with its own matrix and colour)
// with one indexed draw over a shared index pattern.
class RRectDrawOp final : public StandardDrawOp {
 public:
  // Placed in the context's drawing allocator; takes the provider. Null for a null provider.
  static PlacementPtr<RRectDrawOp> Make(Context* context, RRectsVertexProvider* provider,
                                        uint32_t renderFlags);

  RRectDrawOp(BlockAllocator* allocator, const RRectsVertexProvider& provider);

  bool hasCoverage() const override { return aaType_ != AAType::None || DrawOp::hasCoverage(); }
  uint32_t type() const override { return 1; }
  size_t rectCount() const { return rectCount_; }
  bool hasStroke() const { return hasStroke_; }
  bool isComplex() const { return isComplex_; }
  uint32_t indicesPerRRect() const { return indicesPerRRect_; }
  const std::optional<Color>& commonColor() const { return commonColor_; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  size_t rectCount_ = 0;
  bool hasStroke_ = false;
  bool isComplex_ = false;
  uint32_t indicesPerRRect_ = 6;
  std::optional<Color> commonColor_;
  std::shared_ptr<GPUBufferProxy> indexBuffer_;
  std::shared_ptr<VertexBufferView> vertexBuffer_;
};

}  // namespace vexa
