#include "vexa/src/gpu/shape_draw_op.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/default_geometry_processor.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/point_instance_provider.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/shape_instanced_geometry_processor.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {
namespace {

Context* ContextOf(const GPUShapeProxy& proxy) {
  if (proxy.triangles != nullptr && proxy.triangles->getContext() != nullptr) {
    return proxy.triangles->getContext();
  }
  return proxy.texture != nullptr ? proxy.texture->getContext() : nullptr;
}

// Vertices of x, y and, with coverage anti-aliasing, a coverage value.
uint32_t TriangleVertexCount(size_t bytes, AAType aaType) {
  return static_cast<uint32_t>(bytes / (aaType == AAType::Coverage ? 12 : 8));
}

}  // namespace

ShapeDrawOpBase::ShapeDrawOpBase(BlockAllocator* allocator, std::shared_ptr<GPUShapeProxy> shapeProxy,
                                 const Matrix& uvMatrix, AAType aaType)
    : StandardDrawOp(allocator, aaType), shapeProxy_(std::move(shapeProxy)), uvMatrix_(uvMatrix) {}

void ShapeDrawOpBase::makeMaskVertexBuffer(Context* context) {
  const auto& texture = shapeProxy_->texture;
  if (texture == nullptr || context == nullptr) return;
  auto* generator = context->drawingManager()->getDrawingBuffer()->make<RectQuadGenerator>(
      Rect::MakeWH(static_cast<float>(texture->width()), static_cast<float>(texture->height())));
  maskVertexBuffer_ = context->proxyProvider()->createVertexBuffer(generator, RenderFlags::NoAsyncTasks);
}

bool ShapeDrawOpBase::prepareGeometry(Matrix* localMatrix, AAType* aaType) {
  if (shapeProxy_ == nullptr) return false;
  *localMatrix = Matrix::Concat(uvMatrix_, shapeProxy_->drawingMatrix);
  if (GPUBufferOfProxy(shapeProxy_->triangles) != nullptr) {
    *aaType = aaType_;
    return true;
  }
  const auto& mask = shapeProxy_->texture;
  if (mask == nullptr || mask->resource() == nullptr || maskVertexBuffer_ == nullptr ||
      GPUBufferOfProxy(maskVertexBuffer_->proxy) == nullptr) {
    return false;
  }
  Matrix inverse = Matrix::I();
  if (!localMatrix->isIdentity() && !localMatrix->invert(&inverse)) return false;
  auto* effect = TextureEffect::Make(allocator_, mask, TextureSamplingArgs{}, inverse, true);
  if (effect == nullptr) return false;
  addCoverageFP(effect);
  // The mask's edge already holds the anti-aliasing.
  *aaType = AAType::None;
  return true;
}

uint32_t ShapeDrawOpBase::bindGeometry(RenderPass* renderPass, PrimitiveType* primitive) {
  if (auto triangles = GPUBufferOfProxy(shapeProxy_->triangles)) {
    renderPass->setVertexBuffer(0, triangles, 0);
    *primitive = PrimitiveType::Triangles;
    return TriangleVertexCount(triangles->size(), aaType_);
  }
  if (maskVertexBuffer_ == nullptr) return 0;
  auto quad = GPUBufferOfProxy(maskVertexBuffer_->proxy);
  if (quad == nullptr) return 0;
  renderPass->setVertexBuffer(0, quad, maskVertexBuffer_->offset);
  *primitive = PrimitiveType::TriangleStrip;
  return 4;
}

PlacementPtr<ShapeDrawOp> ShapeDrawOp::Make(std::shared_ptr<GPUShapeProxy> shapeProxy, const Color& color,
                                            const Matrix& uvMatrix, AAType aaType) {
  if (shapeProxy == nullptr) return nullptr;
  auto* context = ContextOf(*shapeProxy);
  if (context == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  PlacementPtr<ShapeDrawOp> op(drawingBuffer->make<ShapeDrawOp>(
      drawingBuffer->drawingAllocator(), std::move(shapeProxy), color, uvMatrix, aaType));
  if (op != nullptr) op->makeMaskVertexBuffer(context);
  return op;
}

ShapeDrawOp::ShapeDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUShapeProxy> shapeProxy,
                         const Color& color, const Matrix& uvMatrix, AAType aaType)
    : ShapeDrawOpBase(allocator, std::move(shapeProxy), uvMatrix, aaType), color_(color) {}

GeometryProcessor* ShapeDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  Matrix localMatrix;
  AAType aaType = AAType::None;
  if (!prepareGeometry(&localMatrix, &aaType)) return nullptr;
  return DefaultGeometryProcessor::Make(allocator_, color_, aaType, shapeProxy_->drawingMatrix, localMatrix);
}

bool ShapeDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  PrimitiveType primitive = PrimitiveType::Triangles;
  const uint32_t count = bindGeometry(renderPass, &primitive);
  if (count == 0) return false;
  renderPass->draw(primitive, count, 1, 0);
  return true;
}

PlacementPtr<ShapeInstancedDrawOp> ShapeInstancedDrawOp::Make(std::shared_ptr<GPUShapeProxy> shapeProxy,
                                                              const Point* offsets, const Color* colors,
                                                              size_t count, const Matrix& uvMatrix,
                                                              const Matrix& viewMatrix, AAType aaType,
                                                              std::shared_ptr<ColorSpace> dstColorSpace) {
  if (count == 0 || offsets == nullptr || shapeProxy == nullptr) return nullptr;
  auto* context = ContextOf(*shapeProxy);
  if (context == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  auto* allocator = drawingBuffer->drawingAllocator();
  auto* provider = PointInstanceProvider::Make(allocator, offsets, colors, count, dstColorSpace);
  if (provider == nullptr) return nullptr;
  auto instanceBuffer = context->proxyProvider()->createInstanceBufferProxy(provider);
  if (instanceBuffer == nullptr) return nullptr;
  PlacementPtr<ShapeInstancedDrawOp> op(drawingBuffer->make<ShapeInstancedDrawOp>(
      allocator, std::move(shapeProxy), colors != nullptr, count, uvMatrix, viewMatrix, aaType));
  if (op == nullptr) return nullptr;
  op->instanceBuffer_ = std::move(instanceBuffer);
  op->makeMaskVertexBuffer(context);
  return op;
}

ShapeInstancedDrawOp::ShapeInstancedDrawOp(BlockAllocator* allocator,
                                           std::shared_ptr<GPUShapeProxy> shapeProxy, bool hasColors,
                                           size_t count, const Matrix& uvMatrix, const Matrix& viewMatrix,
                                           AAType aaType)
    : ShapeDrawOpBase(allocator, std::move(shapeProxy), uvMatrix, aaType),
      hasColors_(hasColors),
      instanceCount_(count),
      viewMatrix_(viewMatrix) {}

GeometryProcessor* ShapeInstancedDrawOp::onMakeGeometryProcessor(RenderTarget*) {
  Matrix localMatrix;
  AAType aaType = AAType::None;
  if (!prepareGeometry(&localMatrix, &aaType)) return nullptr;
  return ShapeInstancedGeometryProcessor::Make(allocator_, aaType, hasColors_, localMatrix,
                                               Matrix::Concat(viewMatrix_, localMatrix));
}

bool ShapeInstancedDrawOp::onDraw(RenderPass* renderPass, RenderTarget*) {
  auto instances = instanceBuffer_ != nullptr ? GPUBufferOfProxy(instanceBuffer_->proxy) : nullptr;
  if (instances == nullptr) {
    PrintError("ShapeInstancedDrawOp::onDraw() Failed to get instance buffer!");
    return false;
  }
  PrimitiveType primitive = PrimitiveType::Triangles;
  const uint32_t count = bindGeometry(renderPass, &primitive);
  if (count == 0) return false;
  renderPass->setVertexBuffer(1, instances, instanceBuffer_->offset);
  renderPass->draw(primitive, count, static_cast<uint32_t>(instanceCount_), 0);
  return true;
}

}  // namespace vexa
