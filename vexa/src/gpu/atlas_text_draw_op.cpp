#include "vexa/src/gpu/atlas_text_draw_op.h"

#include "vexa/src/gpu/atlas_text_geometry_processor.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/rects_vertex_generator.h"

namespace vexa {

AtlasTextDrawOp::AtlasTextDrawOp(BlockAllocator* allocator, const RectsVertexGenerator& generator,
                                 std::shared_ptr<TextureProxy> textureProxy, const SamplingOptions& sampling)
    : StandardDrawOp(allocator, generator.aaType()),
      rectCount_(generator.rectCount()),
      textureProxy_(std::move(textureProxy)),
      sampling_(sampling) {
  if (!generator.hasColor()) {
    commonColor_ = PremultiplyAndConvert(generator.firstRect().color, generator.dstColorSpace());
  }
}

PlacementPtr<AtlasTextDrawOp> AtlasTextDrawOp::Make(Context* context, RectsVertexGenerator* generator,
                                                    uint32_t renderFlags,
                                                    std::shared_ptr<TextureProxy> textureProxy,
                                                    const SamplingOptions& sampling) {
  if (generator == nullptr) return nullptr;
  if (context == nullptr || textureProxy == nullptr || textureProxy->width() < 1 ||
      textureProxy->height() < 1) {
    generator->~RectsVertexGenerator();
    return nullptr;
  }
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  PlacementPtr<AtlasTextDrawOp> op(drawingBuffer->make<AtlasTextDrawOp>(
      drawingBuffer->drawingAllocator(), *generator, std::move(textureProxy), sampling));
  if (op == nullptr) {
    generator->~RectsVertexGenerator();
    return nullptr;
  }
  const bool coverageAA = op->aaType_ == AAType::Coverage;
  if (coverageAA || op->rectCount_ >= 2) {
    op->indexBuffer_ = context->globalCache()->getRectIndexBuffer(coverageAA, nullptr);
  }
  uint32_t flags = renderFlags;
  if (op->rectCount_ < 2) flags |= RenderFlags::NoAsyncTasks;
  op->vertexBuffer_ = context->proxyProvider()->createVertexBuffer(generator, flags);
  return op;
}

GeometryProcessor* AtlasTextDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  return AtlasTextGeometryProcessor::Make(allocator_, textureProxy_, aaType_, commonColor_, sampling_);
}

bool AtlasTextDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  const uint32_t indicesPerQuad = aaType_ == AAType::Coverage ? 30 : 6;
  return DrawQuads(renderPass, indexBuffer_, vertexBuffer_,
                   indicesPerQuad * static_cast<uint32_t>(rectCount_));
}

}  // namespace vexa
