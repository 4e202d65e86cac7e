#include "vexa/src/gpu/rect_batch_draw_op.h"

#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/quad_per_edge_aa_geometry_processor.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/round_stroke_rect_geometry_processor.h"

namespace vexa {

RectBatchDrawOp::RectBatchDrawOp(BlockAllocator* allocator, const RectsVertexGenerator& generator)
    : StandardDrawOp(allocator, generator.aaType()),
      rectCount_(generator.rectCount()),
      strokeStyle_(generator.strokeStyle()),
      hasSubset_(generator.subsetMode() != RectSubsetMode::None) {
  const auto& first = generator.firstRect();
  if (!generator.hasUVCoord()) {
    Matrix inverse = Matrix::I();
    if (!first.viewMatrix.isIdentity() && !first.viewMatrix.invert(&inverse)) inverse = Matrix::I();
    uvMatrix_ = inverse;
  }
  if (!generator.hasColor()) commonColor_ = PremultiplyAndConvert(first.color, generator.dstColorSpace());
}

PlacementPtr<RectBatchDrawOp> RectBatchDrawOp::Make(Context* context, RectsVertexGenerator* generator,
                                                    uint32_t renderFlags) {
  if (generator == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  PlacementPtr<RectBatchDrawOp> op(
      drawingBuffer->make<RectBatchDrawOp>(drawingBuffer->drawingAllocator(), *generator));
  if (op == nullptr) {
    generator->~RectsVertexGenerator();
    return nullptr;
  }
  const auto& strokeStyle = generator->strokeStyle();
  uint32_t flags = renderFlags;
  if (op->aaType_ == AAType::Coverage || op->rectCount_ > 1 || strokeStyle.isStroke) {
    op->indexBuffer_ =
        context->globalCache()->getRectIndexBuffer(op->aaType_ == AAType::Coverage, &strokeStyle);
    if (op->rectCount_ < 2) flags |= RenderFlags::NoAsyncTasks;
  } else {
    flags |= RenderFlags::NoAsyncTasks;
  }
  op->vertexBuffer_ = context->proxyProvider()->createVertexBuffer(generator, flags);
  return op;
}

uint32_t RectBatchDrawOp::indicesPerRect() const {
  const bool aa = aaType_ == AAType::Coverage;
  if (!strokeStyle_.isStroke) return aa ? 30 : 6;
  switch (strokeStyle_.join) {
    case 0:
      return aa ? 72 : 24;
    case 1:
      return aa ? 96 : 72;
    case 2:
      return aa ? 108 : 36;
    default:
      return 0;
  }
}

GeometryProcessor* RectBatchDrawOp::onMakeGeometryProcessor(RenderTarget* renderTarget) {
  if (strokeStyle_.isStroke && strokeStyle_.join == 1) {
    return RoundStrokeRectGeometryProcessor::Make(allocator_, aaType_, commonColor_, uvMatrix_);
  }
  return QuadPerEdgeAAGeometryProcessor::Make(allocator_, renderTarget->width(), renderTarget->height(),
                                              aaType_, commonColor_, uvMatrix_, hasSubset_);
}

bool RectBatchDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  return DrawQuads(renderPass, indexBuffer_, vertexBuffer_,
                   static_cast<uint32_t>(indicesPerRect() * rectCount_));
}

}  // namespace vexa
