#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gpu_shape_proxy.h"

namespace vexa {

// Draws one kind of the band segments of a hairline proxy in batches of at most 256 segments
// over the shared index pattern of that kind.
class HairlineDrawOp : public StandardDrawOp {
 public:
  static constexpr size_t kSegmentsPerBatch = 256;

  HairlineDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                 std::shared_ptr<GPUBufferProxy> indexBuffer, const Color& color, const Matrix& uvMatrix,
                 float coverage, AAType aaType);

 protected:
  virtual const std::shared_ptr<GPUBufferProxy>& vertexBufferProxy() const = 0;
  virtual size_t bytesPerSegment() const = 0;
  virtual uint32_t indicesPerSegment() const = 0;

  bool readyToDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

  std::shared_ptr<GPUHairlineProxy> hairlineProxy_;
  std::shared_ptr<GPUBufferProxy> indexBuffer_;
  Color color_;
  Matrix uvMatrix_;
  float coverage_ = 1;
};

// The straight segments of a hairline: 72 bytes and 18 indices each.
class HairlineLineDrawOp final : public HairlineDrawOp {
 public:
  // Placed in the drawing allocator of the proxy's context; null for a null proxy or one without
  // buffers.
  static PlacementPtr<HairlineLineDrawOp> Make(std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                                               const Color& color, const Matrix& uvMatrix, float coverage,
                                               AAType aaType);
  using HairlineDrawOp::HairlineDrawOp;

  uint32_t type() const override { return 6; }

 protected:
  const std::shared_ptr<GPUBufferProxy>& vertexBufferProxy() const override {
    return hairlineProxy_->lineVertexBuffer;
  }
  size_t bytesPerSegment() const override { return 72; }
  uint32_t indicesPerSegment() const override { return 18; }
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
};

// The quadratic segments of a hairline: 120 bytes and 9 indices each.
class HairlineQuadDrawOp final : public HairlineDrawOp {
 public:
  static PlacementPtr<HairlineQuadDrawOp> Make(std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                                               const Color& color, const Matrix& uvMatrix, float coverage,
                                               AAType aaType);
  using HairlineDrawOp::HairlineDrawOp;

  uint32_t type() const override { return 7; }

 protected:
  const std::shared_ptr<GPUBufferProxy>& vertexBufferProxy() const override {
    return hairlineProxy_->quadVertexBuffer;
  }
  size_t bytesPerSegment() const override { return 120; }
  uint32_t indicesPerSegment() const override { return 9; }
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
};

}  // namespace vexa
