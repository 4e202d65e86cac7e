#include "vexa/src/gpu/draw_op.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

DrawOp::~DrawOp() {
  xferProcessor_.reset();
  coverages_.clear();
  colors_.clear();
}

void DrawOp::addColorFP(FragmentProcessor* processor) {
  if (processor != nullptr) colors_.emplace_back(processor);
}

void DrawOp::addCoverageFP(FragmentProcessor* processor) {
  if (processor != nullptr) coverages_.emplace_back(processor);
}

std::vector<const FragmentProcessor*> DrawOp::fragmentProcessors() const {
  std::vector<const FragmentProcessor*> processors;
  processors.reserve(colors_.size() + coverages_.size());
  for (const auto& processor : colors_) processors.push_back(processor.get());
  for (const auto& processor : coverages_) processors.push_back(processor.get());
  return processors;
}

bool StandardDrawOp::execute(RenderPass* renderPass, RenderTarget* renderTarget) {
  if (!readyToDraw(renderPass, renderTarget)) return false;
  if (!bindStandardPipeline(renderPass, renderTarget)) return false;
  return onDraw(renderPass, renderTarget);
}

bool DrawOp::hasAllTextures() const {
  for (const auto* processor : fragmentProcessors()) {
    FragmentProcessor::Iter iter(processor);
    while (const auto* node = iter.next()) {
      if (!node->hasTextures()) return false;
    }
  }
  return true;
}

bool StandardDrawOp::bindStandardPipeline(RenderPass* renderPass, RenderTarget* renderTarget) {
  if (!hasAllTextures()) return false;
  PlacementPtr<GeometryProcessor> geometryProcessor(onMakeGeometryProcessor(renderTarget));
  if (geometryProcessor == nullptr) return false;
  ProgramInfo programInfo(renderTarget, geometryProcessor.get(), fragmentProcessors(), colors_.size(),
                          xferProcessor_.get(), blendMode_);
  programInfo.setCullMode(cullMode_);
  const auto& depthStencil = renderPass->descriptor().depthStencilAttachment;
  if (depthStencil.texture != nullptr && depthStencil.texture->format() != PixelFormat::Unknown) {
    programInfo.setDepthStencil(DepthStencilDescriptor{});
    programInfo.setDepthStencilFormat(depthStencil.texture->format());
  }
  onAdjustProgramInfo(&programInfo);
  auto program = programInfo.getProgram();
  if (program == nullptr) {
    PrintError("StandardDrawOp::bindStandardPipeline() Failed to get the program!");
    return false;
  }
  renderPass->setPipeline(program->getPipeline());
  // No uniform buffer for the draw: skip it rather than draw with unset uniforms.
  if (!programInfo.setUniformsAndSamplers(renderPass, program.get())) return false;
  bindScissor(renderPass, renderTarget);
  return true;
}

namespace {

int SaturateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

void StandardDrawOp::bindScissor(RenderPass* renderPass, RenderTarget* renderTarget) const {
  BindDrawScissor(renderPass, renderTarget, scissorRect_);
}

void BindDrawScissor(RenderPass* renderPass, RenderTarget* renderTarget, const Rect& scissorRect) {
  if (scissorRect.isEmpty()) {
    renderPass->setScissorRect(0, 0, renderTarget->width(), renderTarget->height());
    return;
  }
  SetDeviceScissor(renderPass, renderTarget, scissorRect);
}

void SetDeviceScissor(RenderPass* renderPass, RenderTarget* renderTarget, Rect rect) {
  const int width = renderTarget->width();
  const int height = renderTarget->height();
  if (renderTarget->origin() == ImageOrigin::BottomLeft) {
    const float top = static_cast<float>(height) - rect.bottom;
    const float bottom = static_cast<float>(height) - rect.top;
    rect.top = std::min(top, bottom);
    rect.bottom = std::max(top, bottom);
  }
  const int x = std::max(SaturateToInt(std::floor(rect.left)), 0);
  const int y = std::max(SaturateToInt(std::floor(rect.top)), 0);
  const int right = std::min(width, SaturateToInt(std::ceil(rect.right)));
  const int bottom = std::min(height, SaturateToInt(std::ceil(rect.bottom)));
  renderPass->setScissorRect(x, y, std::max(right - x, 0), std::max(bottom - y, 0));
}

bool DrawQuads(RenderPass* renderPass, const std::shared_ptr<GPUBufferProxy>& indexBuffer,
               const std::shared_ptr<VertexBufferView>& vertexBuffer, uint32_t indexCount) {
  std::shared_ptr<GPUBuffer> indices;
  if (indexBuffer != nullptr) {
    indices = GPUBufferOfProxy(indexBuffer);
    if (indices == nullptr) return false;
  }
  if (vertexBuffer == nullptr) return false;
  auto vertices = GPUBufferOfProxy(vertexBuffer->proxy);
  if (vertices == nullptr) return false;
  renderPass->setVertexBuffer(0, vertices, vertexBuffer->offset);
  if (indices != nullptr) {
    renderPass->setIndexBuffer(indices, IndexFormat::UInt16);
    renderPass->drawIndexed(PrimitiveType::Triangles, indexCount, 1, 0);
  } else {
    renderPass->draw(PrimitiveType::TriangleStrip, 4, 1, 0);
  }
  return true;
}

}  // namespace vexa
