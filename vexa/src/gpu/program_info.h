#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"
#include "vexa/src/gpu/swizzle.h"

namespace vexa {

class Context;
class FragmentProcessor;
class GeometryProcessor;
class Processor;
class Program;
class RenderPass;
class RenderTarget;
class XferProcessor;

// What one draw needs to be shaded: its target, processors and pipeline state. Numbers the
// processors (which names the variables of their GLSL), finds or builds the program and binds
// the draw's uniforms and textures.
class ProgramInfo {
 public:
  ProgramInfo(RenderTarget* renderTarget, const GeometryProcessor* geometryProcessor,
              std::vector<const FragmentProcessor*> fragmentProcessors, size_t numColorProcessors,
              const XferProcessor* xferProcessor, BlendMode blendMode);

  Context* getContext() const;
  RenderTarget* renderTarget() const { return renderTarget_; }
  const GeometryProcessor* getGeometryProcessor() const { return geometryProcessor_; }
  size_t numFragmentProcessors() const { return fragmentProcessors_.size(); }
  size_t numColorFragmentProcessors() const { return numColorProcessors_; }
  const FragmentProcessor* getFragmentProcessor(size_t index) const { return fragmentProcessors_[index]; }
  // The draw's xfer processor, or the empty one.
  const XferProcessor* getXferProcessor() const;
  BlendMode blendMode() const { return blendMode_; }

  void setCullMode(CullMode mode) { cullMode_ = mode; }
  CullMode cullMode() const { return cullMode_; }
  void setDepthStencil(const DepthStencilDescriptor& depthStencil) { depthStencil_ = depthStencil; }
  void setDepthStencilFormat(PixelFormat format) { depthStencilFormat_ = format; }
  void setColorWriteMask(uint32_t mask) { colorWriteMask_ = mask; }
  void getDepthStencilDescriptor(DepthStencilDescriptor* descriptor) const { *descriptor = depthStencil_; }

  // -1 for a processor the draw does not hold.
  int getProcessorIndex(const Processor* processor) const;
  // "_P" and the processor's index; empty without an index.
  std::string getMangledSuffix(const Processor* processor) const;
  Swizzle getOutputSwizzle() const;
  PipelineColorAttachment getPipelineColorAttachment() const;
  int getSampleCount() const;

  BytesKey computeProgramKey() const;
  // The cached program of the draw's key, or a new one; null when it cannot be built.
  std::shared_ptr<Program> getProgram() const;
  // Writes every processor's uniforms into one uniform buffer range and binds it and the
  // textures. False when no uniform buffer could be had: the draw must then be skipped.
  bool setUniformsAndSamplers(RenderPass* renderPass, Program* program) const;

 private:
  void updateProcessorIndices();

  RenderTarget* renderTarget_ = nullptr;
  const GeometryProcessor* geometryProcessor_ = nullptr;
  std::vector<const FragmentProcessor*> fragmentProcessors_;
  std::unordered_map<const Processor*, int> processorIndices_;
  size_t numColorProcessors_ = 0;
  const XferProcessor* xferProcessor_ = nullptr;
  BlendMode blendMode_ = BlendMode::SrcOver;
  CullMode cullMode_ = CullMode::None;
  DepthStencilDescriptor depthStencil_;
  PixelFormat depthStencilFormat_ = PixelFormat::Unknown;
  uint32_t colorWriteMask_ = ColorWriteMask::All;
};

}  // namespace vexa
