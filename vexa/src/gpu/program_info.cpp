#include "vexa/src/gpu/program_info.h"

#include <cstring>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/xfer_processor.h"

namespace vexa {

ProgramInfo::ProgramInfo(RenderTarget* renderTarget, const GeometryProcessor* geometryProcessor,
                         std::vector<const FragmentProcessor*> fragmentProcessors, size_t numColorProcessors,
                         const XferProcessor* xferProcessor, BlendMode blendMode)
    : renderTarget_(renderTarget),
      geometryProcessor_(geometryProcessor),
      fragmentProcessors_(std::move(fragmentProcessors)),
      numColorProcessors_(numColorProcessors),
      xferProcessor_(xferProcessor),
      blendMode_(blendMode) {
  updateProcessorIndices();
}

void ProgramInfo::updateProcessorIndices() {
  int index = 0;
  processorIndices_[geometryProcessor_] = index++;
  FragmentProcessor::Iter iter(this);
  while (const auto* processor = iter.next()) processorIndices_[processor] = index++;
  processorIndices_[getXferProcessor()] = index;
}

Context* ProgramInfo::getContext() const {
  return renderTarget_->getContext();
}

const XferProcessor* ProgramInfo::getXferProcessor() const {
  if (xferProcessor_ != nullptr) return xferProcessor_;
  return EmptyXferProcessor::GetInstance();
}

int ProgramInfo::getProcessorIndex(const Processor* processor) const {
  auto result = processorIndices_.find(processor);
  return result == processorIndices_.end() ? -1 : result->second;
}

std::string ProgramInfo::getMangledSuffix(const Processor* processor) const {
  const int index = getProcessorIndex(processor);
  if (index < 0) return "";
  return "_P" + std::to_string(index);
}

Swizzle ProgramInfo::getOutputSwizzle() const {
  return Swizzle::ForWrite(renderTarget_->format());
}

PipelineColorAttachment ProgramInfo::getPipelineColorAttachment() const {
  PipelineColorAttachment attachment;
  attachment.format = renderTarget_->format();
  attachment.colorWriteMask = colorWriteMask_;
  if (xferProcessor_ != nullptr || blendMode_ == BlendMode::Src) return attachment;
  BlendFormula formula;
  const bool hasCoverage = numColorProcessors_ < fragmentProcessors_.size();
  if (!GetBlendFormula(blendMode_, hasCoverage, &formula)) return attachment;
  attachment.blendEnable = true;
  attachment.srcColorFactor = formula.srcFactor;
  attachment.dstColorFactor = formula.dstFactor;
  attachment.colorOp = formula.operation;
  attachment.srcAlphaFactor = formula.srcFactor;
  attachment.dstAlphaFactor = formula.dstFactor;
  attachment.alphaOp = formula.operation;
  return attachment;
}

int ProgramInfo::getSampleCount() const {
  return renderTarget_->sampleCount();
}

BytesKey ProgramInfo::computeProgramKey() const {
  BytesKey key;
  auto* context = getContext();
  geometryProcessor_->computeProcessorKey(context, &key);
  for (const auto* processor : fragmentProcessors_) processor->computeProcessorKey(context, &key);
  if (xferProcessor_ != nullptr) xferProcessor_->computeProcessorKey(context, &key);
  auto word = [&key](auto value) { key.write(static_cast<uint32_t>(value)); };
  // Which processors read the colour and which the coverage changes the shader.
  word(numColorProcessors_);
  word(blendMode_);
  word(getOutputSwizzle().asKey());
  word(cullMode_);
  word(renderTarget_->format());
  word(renderTarget_->sampleCount());
  word(colorWriteMask_);
  word(depthStencilFormat_);
  word(depthStencil_.depthCompare);
  word(depthStencil_.depthWriteEnabled ? 1 : 0);
  word(depthStencil_.stencilReadMask);
  word(depthStencil_.stencilWriteMask);
  for (const auto* face : {&depthStencil_.stencilFront, &depthStencil_.stencilBack}) {
    word(face->compare);
    word(face->failOp);
    word(face->depthFailOp);
    word(face->passOp);
  }
  return key;
}

std::shared_ptr<Program> ProgramInfo::getProgram() const {
  auto* context = getContext();
  auto* globalCache = context->globalCache();
  const auto key = computeProgramKey();
  if (auto program = globalCache->findProgram(key)) return program;
  auto program = ProgramBuilder::CreateProgram(context, this);
  if (program == nullptr) {
    PrintError("ProgramInfo::getProgram() Failed to create the program!");
    return nullptr;
  }
  globalCache->addProgram(key, program);
  return program;
}

static uint64_t AlignTo(uint64_t value, uint64_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

bool ProgramInfo::setUniformsAndSamplers(RenderPass* renderPass, Program* program) const {
  auto* context = getContext();
  auto* vertexData = program->getUniformData(ShaderStage::Vertex);
  auto* fragmentData = program->getUniformData(ShaderStage::Fragment);
  const auto alignment = static_cast<uint64_t>(context->shaderCaps()->uboOffsetAlignment);
  const uint64_t fragmentStart = vertexData != nullptr ? AlignTo(vertexData->size(), alignment) : 0;
  const uint64_t totalSize = fragmentStart + (fragmentData != nullptr ? fragmentData->size() : 0);
  std::shared_ptr<GPUBuffer> buffer;
  size_t bufferOffset = 0;
  if (totalSize > 0) {
    buffer = context->globalCache()->findOrCreateUniformBuffer(totalSize, &bufferOffset);
    // Without memory to write into, the processors' values would go nowhere: skip the draw.
    if (buffer == nullptr) return false;
    auto* memory = static_cast<uint8_t*>(buffer->map(bufferOffset, totalSize));
    if (memory == nullptr) return false;
    if (vertexData != nullptr) vertexData->setBuffer(memory);
    if (fragmentData != nullptr) fragmentData->setBuffer(memory + fragmentStart);
  }
  if (vertexData != nullptr) {
    const auto width = static_cast<float>(renderTarget_->width());
    const auto height = static_cast<float>(renderTarget_->height());
    float rtAdjust[4] = {2.0f / width, -1.0f, 2.0f / height, -1.0f};
    const auto origin = renderTarget_->origin();
    const auto backend = context->gpu()->info()->backend;
    if (origin == ImageOrigin::BottomLeft || (backend == Backend::WebGPU && origin == ImageOrigin::TopLeft)) {
      rtAdjust[2] = -2.0f / height;
      rtAdjust[3] = 1.0f;
    }
    vertexData->setData("vexa_RTAdjust", rtAdjust);
  }
  auto setSuffix = [&](const Processor* processor) {
    const auto suffix = processor != nullptr ? getMangledSuffix(processor) : std::string();
    if (vertexData != nullptr) vertexData->setNameSuffix(suffix);
    if (fragmentData != nullptr) fragmentData->setNameSuffix(suffix);
  };
  setSuffix(geometryProcessor_);
  FPCoordTransformIter transformIter(this);
  geometryProcessor_->setData(vertexData, fragmentData, &transformIter);
  FragmentProcessor::Iter iter(this);
  while (const auto* processor = iter.next()) {
    setSuffix(processor);
    processor->onSetData(vertexData, fragmentData);
  }
  const auto* xferProcessor = getXferProcessor();
  setSuffix(xferProcessor);
  xferProcessor->setData(vertexData, fragmentData);
  setSuffix(nullptr);
  if (buffer != nullptr) {
    buffer->unmap();
    if (vertexData != nullptr) {
      renderPass->setUniformBuffer(0, buffer, bufferOffset, vertexData->size());
      vertexData->setBuffer(nullptr);
    }
    if (fragmentData != nullptr) {
      renderPass->setUniformBuffer(1, buffer, bufferOffset + fragmentStart, fragmentData->size());
      fragmentData->setBuffer(nullptr);
    }
  }

  std::vector<std::pair<std::shared_ptr<GPUTexture>, SamplerState>> textures;
  for (size_t i = 0; i < geometryProcessor_->textureSamplerCount(); ++i) {
    textures.emplace_back(geometryProcessor_->textureAt(i), geometryProcessor_->samplerStateAt(i));
  }
  FragmentProcessor::Iter textureIter(this);
  while (const auto* processor = textureIter.next()) {
    for (size_t i = 0; i < processor->numTextureSamplers(); ++i) {
      textures.emplace_back(processor->textureAt(i), processor->samplerStateAt(i));
    }
  }
  if (xferProcessor_ != nullptr) {
    if (const auto* dstTextureView = xferProcessor_->dstTextureView()) {
      textures.emplace_back(dstTextureView->getTexture(), SamplerState());
    }
  }
  auto* gpu = context->gpu();
  for (size_t i = 0; i < textures.size(); ++i) {
    const auto& state = textures[i].second;
    auto wrap = [](AddressMode mode) {
      const auto value = static_cast<uint32_t>(mode);
      return value >= 1 && value <= 3 ? mode : AddressMode::ClampToEdge;
    };
    SamplerDescriptor descriptor;
    descriptor.addressModeX = wrap(state.wrapModeX);
    descriptor.addressModeY = wrap(state.wrapModeY);
    descriptor.minFilter = state.minFilterMode;
    descriptor.magFilter = state.magFilterMode;
    descriptor.mipmapMode = state.mipmapMode;
    auto sampler = gpu->createSampler(descriptor);
    renderPass->setTexture(static_cast<uint32_t>(i), textures[i].first, std::move(sampler));
  }
  return true;
}

}  // namespace vexa
