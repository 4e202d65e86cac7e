#include "vexa/src/gpu/quads_draw_op.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/quad_per_edge_aa_geometry_processor.h"
#include "vexa/src/gpu/render_target.h"

namespace vexa {

QuadsDrawOp::QuadsDrawOp(BlockAllocator* allocator, const QuadsVertexProvider& provider)
    : StandardDrawOp(allocator, provider.aaType()), quadCount_(provider.quadCount()) {
  const QuadRecord& first = provider.firstRecord();
  if (!provider.hasColor()) {
    commonColor_ = PremultiplyAndConvert(first.color, provider.dstColorSpace());
  }
  if (!provider.hasUV()) {
    Matrix inverse = Matrix::I();
    if (!first.viewMatrix.isIdentity() && !first.viewMatrix.invert(&inverse)) {
      inverse = Matrix::I();
    }
    uvMatrix_ = inverse;
  }
}

PlacementPtr<QuadsDrawOp> QuadsDrawOp::Make(Context* context, QuadsVertexProvider* provider,
                                            uint32_t renderFlags) {
  if (provider == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  PlacementPtr<QuadsDrawOp> op(
      drawingBuffer->make<QuadsDrawOp>(drawingBuffer->drawingAllocator(), *provider));
  if (op == nullptr) {
    provider->~QuadsVertexProvider();
    return nullptr;
  }
  if (op->aaType_ == AAType::Coverage || op->quadCount_ > 1) {
    op->indexBuffer_ = context->globalCache()->getRectIndexBuffer(op->aaType_ == AAType::Coverage, nullptr);
  }
  uint32_t flags = renderFlags;
  if (op->quadCount_ < 2) flags |= RenderFlags::NoAsyncTasks;
  op->vertexBuffer_ = context->proxyProvider()->createVertexBuffer(provider, flags);
  return op;
}

uint32_t QuadsDrawOp::indexCount() const {
  if (indexBuffer_ == nullptr) return 0;
  return static_cast<uint32_t>((aaType_ == AAType::Coverage ? 30 : 6) * quadCount_);
}

GeometryProcessor* QuadsDrawOp::onMakeGeometryProcessor(RenderTarget* renderTarget) {
  return QuadPerEdgeAAGeometryProcessor::Make(allocator_, renderTarget->width(), renderTarget->height(),
                                              aaType_, commonColor_, uvMatrix_, false);
}

bool QuadsDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  return DrawQuads(renderPass, indexBuffer_, vertexBuffer_, indexCount());
}

}  // namespace vexa
