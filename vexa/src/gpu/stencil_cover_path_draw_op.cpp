#include "vexa/src/gpu/stencil_cover_path_draw_op.h"

#include <algorithm>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/stencil_cover_geometry_processor.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {
namespace {

bool IsEvenOdd(PathFillType fillType) {
  return fillType == PathFillType::EvenOdd || fillType == PathFillType::InverseEvenOdd;
}

}  // namespace

PlacementPtr<StencilCoverPathDrawOp> StencilCoverPathDrawOp::Make(
    std::shared_ptr<StencilCoverPathProxy> pathProxy, const Color& color, const Matrix& viewMatrix,
    const Rect& bounds, PathFillType fillType) {
  if (pathProxy == nullptr || pathProxy->vertexBuffer == nullptr) return nullptr;
  auto* context = pathProxy->vertexBuffer->getContext();
  if (context == nullptr) return nullptr;
  auto* drawingBuffer = context->drawingManager()->getDrawingBuffer();
  auto* allocator = drawingBuffer->drawingAllocator();
  PlacementPtr<StencilCoverPathDrawOp> op(drawingBuffer->make<StencilCoverPathDrawOp>(
      allocator, std::move(pathProxy), color, viewMatrix, bounds, fillType));
  if (op == nullptr) return nullptr;
  auto* generator = drawingBuffer->make<RectQuadGenerator>(bounds);
  op->coverVertexBuffer_ = context->proxyProvider()->createVertexBuffer(generator, RenderFlags::NoAsyncTasks);
  return op;
}

StencilCoverPathDrawOp::StencilCoverPathDrawOp(BlockAllocator* allocator,
                                               std::shared_ptr<StencilCoverPathProxy> pathProxy,
                                               const Color& color, const Matrix& viewMatrix,
                                               const Rect& bounds, PathFillType fillType)
    : DrawOp(allocator, AAType::None),
      pathProxy_(std::move(pathProxy)),
      color_(color),
      viewMatrix_(viewMatrix),
      bounds_(bounds),
      deviceBounds_(viewMatrix.mapRect(bounds)),
      fillType_(fillType),
      stencilGeometryProcessor_(StencilCoverStencilPassGeometryProcessor::Make(allocator, viewMatrix)),
      stencilReference_(fillType == PathFillType::EvenOdd ? 255 : 0) {}

StencilCoverPathDrawOp::~StencilCoverPathDrawOp() = default;

Rect StencilCoverPathDrawOp::clippedDeviceBounds() const {
  Rect rect = deviceBounds_;
  if (!scissorRect_.isEmpty() && !rect.intersect(scissorRect_)) return Rect::MakeEmpty();
  return rect;
}

std::optional<Rect> StencilCoverPathDrawOp::stencilBounds() const {
  return clippedDeviceBounds();
}

PixelFormat StencilCoverPathDrawOp::depthStencilFormat(RenderPass* renderPass) const {
  const auto& attachment = renderPass->descriptor().depthStencilAttachment;
  return attachment.texture != nullptr ? attachment.texture->format() : PixelFormat::Unknown;
}

bool StencilCoverPathDrawOp::execute(RenderPass* renderPass, RenderTarget* renderTarget) {
  if (pathProxy_ == nullptr || coverVertexBuffer_ == nullptr || !hasAllTextures()) return false;
  auto coverBuffer = GPUBufferOfProxy(coverVertexBuffer_->proxy);
  if (coverBuffer == nullptr) return false;
  auto pathBuffer = GPUBufferOfProxy(pathProxy_->vertexBuffer);
  const uint32_t vertexCount = pathBuffer != nullptr ? static_cast<uint32_t>(pathBuffer->size() / 20) : 0;
  if (vertexCount >= 1) {
    if (!bindStencilPipeline(renderPass, renderTarget)) return false;
    renderPass->setStencilReference(0);
    renderPass->setVertexBuffer(0, pathBuffer, 0);
    renderPass->draw(PrimitiveType::Triangles, vertexCount, 1, 0);
  }
  if (!bindCoverPipeline(renderPass, renderTarget)) return false;
  renderPass->setStencilReference(stencilReference_);
  renderPass->setVertexBuffer(0, coverBuffer, coverVertexBuffer_->offset);
  renderPass->draw(PrimitiveType::TriangleStrip, 4, 1, 0);
  return true;
}

bool StencilCoverPathDrawOp::bindStencilPipeline(RenderPass* renderPass, RenderTarget* renderTarget) {
  if (stencilGeometryProcessor_ == nullptr) return false;
  ProgramInfo programInfo(renderTarget, stencilGeometryProcessor_.get(), {}, 0, nullptr, BlendMode::SrcOver);
  programInfo.setCullMode(CullMode::None);
  DepthStencilDescriptor depthStencil;
  depthStencil.depthCompare = CompareFunction::Always;
  depthStencil.depthWriteEnabled = false;
  const bool evenOdd = IsEvenOdd(fillType_);
  depthStencil.stencilFront = {CompareFunction::Always, StencilOperation::Keep, StencilOperation::Keep,
                               evenOdd ? StencilOperation::Invert : StencilOperation::IncrementWrap};
  depthStencil.stencilBack = {CompareFunction::Always, StencilOperation::Keep, StencilOperation::Keep,
                              evenOdd ? StencilOperation::Invert : StencilOperation::DecrementWrap};
  depthStencil.stencilReadMask = 0xFF;
  depthStencil.stencilWriteMask = 0xFF;
  programInfo.setDepthStencil(depthStencil);
  programInfo.setDepthStencilFormat(depthStencilFormat(renderPass));
  programInfo.setColorWriteMask(0);
  auto program = programInfo.getProgram();
  if (program == nullptr) {
    PrintError("StencilCoverPathDrawOp::bindStencilPipeline() Failed to get the program!");
    return false;
  }
  renderPass->setPipeline(program->getPipeline());
  if (!programInfo.setUniformsAndSamplers(renderPass, program.get())) return false;
  SetDeviceScissor(renderPass, renderTarget, clippedDeviceBounds());
  return true;
}

bool StencilCoverPathDrawOp::bindCoverPipeline(RenderPass* renderPass, RenderTarget* renderTarget) {
  PlacementPtr<StencilCoverCoverPassGeometryProcessor> geometryProcessor(
      StencilCoverCoverPassGeometryProcessor::Make(allocator_, color_, viewMatrix_));
  if (geometryProcessor == nullptr) return false;
  ProgramInfo programInfo(renderTarget, geometryProcessor.get(), fragmentProcessors(), colors_.size(),
                          xferProcessor_.get(), blendMode_);
  programInfo.setCullMode(cullMode_);
  const CompareFunction compare =
      fillType_ == PathFillType::Winding ? CompareFunction::NotEqual : CompareFunction::Equal;
  DepthStencilDescriptor depthStencil;
  depthStencil.depthCompare = CompareFunction::Always;
  depthStencil.depthWriteEnabled = false;
  depthStencil.stencilFront = {compare, StencilOperation::Keep, StencilOperation::Zero,
                               StencilOperation::Zero};
  depthStencil.stencilBack = depthStencil.stencilFront;
  depthStencil.stencilReadMask = 0xFF;
  depthStencil.stencilWriteMask = 0xFF;
  programInfo.setDepthStencil(depthStencil);
  programInfo.setDepthStencilFormat(depthStencilFormat(renderPass));
  auto program = programInfo.getProgram();
  if (program == nullptr) {
    PrintError("StencilCoverPathDrawOp::bindCoverPipeline() Failed to get the program!");
    return false;
  }
  renderPass->setPipeline(program->getPipeline());
  if (!programInfo.setUniformsAndSamplers(renderPass, program.get())) return false;
  BindDrawScissor(renderPass, renderTarget, scissorRect_);
  return true;
}

}  // namespace vexa
