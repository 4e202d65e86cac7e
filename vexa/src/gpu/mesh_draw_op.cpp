#include "vexa/src/gpu/mesh_draw_op.h"

#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/mesh_geometry_processor.h"

namespace vexa {

PlacementPtr<MeshDrawOp> MeshDrawOp::Make(std::shared_ptr<GPUMeshProxy> meshProxy, const Color& color,
                                          const Matrix& viewMatrix) {
  if (meshProxy == nullptr || meshProxy->getContext() == nullptr) return nullptr;
  auto* drawingBuffer = meshProxy->getContext()->drawingManager()->getDrawingBuffer();
  return PlacementPtr<MeshDrawOp>(drawingBuffer->make<MeshDrawOp>(drawingBuffer->drawingAllocator(),
                                                                  std::move(meshProxy), color, viewMatrix));
}

MeshDrawOp::MeshDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUMeshProxy> meshProxy, const Color& color,
                       const Matrix& viewMatrix)
    : StandardDrawOp(allocator, meshProxy->hasCoverage() ? AAType::Coverage : AAType::None),
      meshProxy_(std::move(meshProxy)),
      color_(color),
      viewMatrix_(viewMatrix) {}

GeometryProcessor* MeshDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  const auto& info = meshProxy_->meshInfo();
  return MeshGeometryProcessor::Make(allocator_, info.hasTexCoords, info.hasColors, meshProxy_->hasCoverage(),
                                     color_, viewMatrix_);
}

bool MeshDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  auto vertexBuffer = meshProxy_->getVertexBuffer();
  if (vertexBuffer == nullptr) return false;
  const auto& info = meshProxy_->meshInfo();
  renderPass->setVertexBuffer(0, vertexBuffer, 0);
  const auto primitive = info.primitiveType == 0 ? PrimitiveType::Triangles : PrimitiveType::TriangleStrip;
  if (info.hasIndices) {
    auto indexBuffer = meshProxy_->getIndexBuffer();
    if (indexBuffer == nullptr) return false;
    renderPass->setIndexBuffer(indexBuffer, IndexFormat::UInt16);
    renderPass->drawIndexed(primitive, static_cast<uint32_t>(info.indexCount), 1, 0);
    return true;
  }
  renderPass->draw(primitive, static_cast<uint32_t>(meshProxy_->vertexCount()), 1, 0);
  return true;
}

}  // namespace vexa
