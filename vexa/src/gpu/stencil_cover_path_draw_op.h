#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gpu_shape_proxy.h"

namespace vexa {

class StencilCoverStencilPassGeometryProcessor;
struct VertexBufferView;

// Fills a path in two passes: its stencil triangles count windings (or flip parity) in the
// stencil buffer without touching colour, then one quad over its bounds draws where the fill rule
// says the pixel is inside and zeroes the stencil again.
class StencilCoverPathDrawOp final : public DrawOp {
 public:
  // Placed in the drawing allocator of the proxy's context; null for a null proxy or one without
  // a context.
  static PlacementPtr<StencilCoverPathDrawOp> Make(std::shared_ptr<StencilCoverPathProxy> pathProxy,
                                                   const Color& color, const Matrix& viewMatrix,
                                                   const Rect& bounds, PathFillType fillType);

  StencilCoverPathDrawOp(BlockAllocator* allocator, std::shared_ptr<StencilCoverPathProxy> pathProxy,
                         const Color& color, const Matrix& viewMatrix, const Rect& bounds,
                         PathFillType fillType);
  ~StencilCoverPathDrawOp() override;

  bool hasCoverage() const override { return true; }
  bool needsStencil() const override { return true; }
  // The device bounds within the scissor; all zeros when they do not meet.
  std::optional<Rect> stencilBounds() const override;
  bool execute(RenderPass* renderPass, RenderTarget* renderTarget) override;
  uint32_t type() const override { return 9; }

  bool bindStencilPipeline(RenderPass* renderPass, RenderTarget* renderTarget);
  bool bindCoverPipeline(RenderPass* renderPass, RenderTarget* renderTarget);

  const Rect& deviceBounds() const { return deviceBounds_; }
  uint32_t stencilReference() const { return stencilReference_; }

 private:
  // The device bounds intersected with the scissor, or all zeros.
  Rect clippedDeviceBounds() const;
  PixelFormat depthStencilFormat(RenderPass* renderPass) const;

  std::shared_ptr<StencilCoverPathProxy> pathProxy_;
  std::shared_ptr<VertexBufferView> coverVertexBuffer_;
  Color color_;
  Matrix viewMatrix_;
  Rect bounds_;
  Rect deviceBounds_;
  PathFillType fillType_;
  PlacementPtr<StencilCoverStencilPassGeometryProcessor> stencilGeometryProcessor_;
  uint32_t stencilReference_ = 0;
};

}  // namespace vexa
