#include "vexa/src/gpu/hairline_draw_op.h"

#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/hairline_geometry_processor.h"

namespace vexa {
namespace {

template <typename Op>
PlacementPtr<Op> MakeHairlineOp(std::shared_ptr<GPUHairlineProxy> hairlineProxy, bool quads,
                                const Color& color, const Matrix& uvMatrix, float coverage, AAType aaType) {
  if (hairlineProxy == nullptr) return nullptr;
  auto* context = hairlineProxy->getContext();
  if (context == nullptr) return nullptr;
  auto* globalCache = context->globalCache();
  auto indexBuffer =
      quads ? globalCache->getHairlineQuadIndexBuffer() : globalCache->getHairlineLineIndexBuffer();
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  return PlacementPtr<Op>(drawingBuffer->make<Op>(drawingBuffer->drawingAllocator(), std::move(hairlineProxy),
                                                  std::move(indexBuffer), color, uvMatrix, coverage, aaType));
}

}  // namespace

HairlineDrawOp::HairlineDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                               std::shared_ptr<GPUBufferProxy> indexBuffer, const Color& color,
                               const Matrix& uvMatrix, float coverage, AAType aaType)
    : StandardDrawOp(allocator, aaType),
      hairlineProxy_(std::move(hairlineProxy)),
      indexBuffer_(std::move(indexBuffer)),
      color_(color),
      uvMatrix_(uvMatrix),
      coverage_(coverage) {}

bool HairlineDrawOp::readyToDraw(RenderPass*, RenderTarget*) {
  return GPUBufferOfProxy(vertexBufferProxy()) != nullptr && GPUBufferOfProxy(indexBuffer_) != nullptr;
}

bool HairlineDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  auto vertexBuffer = GPUBufferOfProxy(vertexBufferProxy());
  auto indexBuffer = GPUBufferOfProxy(indexBuffer_);
  if (vertexBuffer == nullptr || indexBuffer == nullptr) return false;
  renderPass->setIndexBuffer(indexBuffer, IndexFormat::UInt16);
  const size_t segments = vertexBuffer->size() / bytesPerSegment();
  for (size_t first = 0; first < segments; first += kSegmentsPerBatch) {
    const size_t count = std::min(kSegmentsPerBatch, segments - first);
    renderPass->setVertexBuffer(0, vertexBuffer, first * bytesPerSegment());
    renderPass->drawIndexed(PrimitiveType::Triangles, static_cast<uint32_t>(count * indicesPerSegment()), 1,
                            0);
  }
  return segments > 0;
}

PlacementPtr<HairlineLineDrawOp> HairlineLineDrawOp::Make(std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                                                          const Color& color, const Matrix& uvMatrix,
                                                          float coverage, AAType aaType) {
  return MakeHairlineOp<HairlineLineDrawOp>(std::move(hairlineProxy), false, color, uvMatrix, coverage,
                                            aaType);
}

GeometryProcessor* HairlineLineDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  const Matrix uvMatrix = Matrix::Concat(uvMatrix_, hairlineProxy_->drawingMatrix);
  return HairlineLineGeometryProcessor::Make(allocator_, color_, hairlineProxy_->drawingMatrix, uvMatrix,
                                             coverage_, aaType_);
}

PlacementPtr<HairlineQuadDrawOp> HairlineQuadDrawOp::Make(std::shared_ptr<GPUHairlineProxy> hairlineProxy,
                                                          const Color& color, const Matrix& uvMatrix,
                                                          float coverage, AAType aaType) {
  return MakeHairlineOp<HairlineQuadDrawOp>(std::move(hairlineProxy), true, color, uvMatrix, coverage,
                                            aaType);
}

GeometryProcessor* HairlineQuadDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  const Matrix uvMatrix = Matrix::Concat(uvMatrix_, hairlineProxy_->drawingMatrix);
  return HairlineQuadGeometryProcessor::Make(allocator_, color_, hairlineProxy_->drawingMatrix, uvMatrix,
                                             coverage_, aaType_);
}

}  // namespace vexa
