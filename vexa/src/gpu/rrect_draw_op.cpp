#include "vexa/src/gpu/rrect_draw_op.h"

#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/ellipse_geometry_processor.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/non_aa_rrect_geometry_processor.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/quad.h"

namespace vexa {
RRectDrawOp::RRectDrawOp(BlockAllocator* allocator, const RRectsVertexProvider& provider)
    : StandardDrawOp(allocator, provider.aaType()),
      rectCount_(provider.rectCount()),
      hasStroke_(provider.hasStroke()),
      isComplex_(provider.isComplex()) {
  if (aaType_ == AAType::None) {
    indicesPerRRect_ = 6;
  } else {
    indicesPerRRect_ = hasStroke_ ? 48 : 54;
  }
  if (!provider.hasColor()) {
    commonColor_ = PremultiplyAndConvert(provider.firstRect().color, provider.dstColorSpace());
  }
}

PlacementPtr<RRectDrawOp> RRectDrawOp::Make(Context* context, RRectsVertexProvider* provider,
                                            uint32_t renderFlags) {
  if (provider == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  PlacementPtr<RRectDrawOp> op(
      drawingBuffer->make<RRectDrawOp>(drawingBuffer->drawingAllocator(), *provider));
  if (op == nullptr) {
    provider->~RRectsVertexProvider();
    return nullptr;
  }
  op->indexBuffer_ =
      context->globalCache()->getRRectIndexBuffer(op->hasStroke_, static_cast<int32_t>(op->aaType_));
  uint32_t flags = renderFlags;
  if (op->rectCount_ < 2) flags |= RenderFlags::NoAsyncTasks;
  op->vertexBuffer_ = context->proxyProvider()->createVertexBuffer(provider, flags);
  return op;
}

GeometryProcessor* RRectDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  if (aaType_ != AAType::None) {
    if (isComplex_) return ComplexEllipseGeometryProcessor::Make(allocator_, hasStroke_, commonColor_);
    return EllipseGeometryProcessor::Make(allocator_, hasStroke_, commonColor_);
  }
  if (isComplex_) return ComplexNonAARRectGeometryProcessor::Make(allocator_, hasStroke_, commonColor_);
  return NonAARRectGeometryProcessor::Make(allocator_, hasStroke_, commonColor_);
}

bool RRectDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  // Always indexed: without its pattern nothing is drawn.
  if (indexBuffer_ == nullptr) return false;
  return DrawQuads(renderPass, indexBuffer_, vertexBuffer_,
                   static_cast<uint32_t>(indicesPerRRect_ * rectCount_));
}

}  // namespace vexa
