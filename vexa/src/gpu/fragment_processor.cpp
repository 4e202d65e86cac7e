#include "vexa/src/gpu/fragment_processor.h"

#include "vexa/src/gpu/compose_fragment_processor.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

uint32_t TextureKeyWord(const GPUTexture* texture) {
  return (static_cast<uint32_t>(texture->type()) & 0xFFFF) | static_cast<uint32_t>(texture->format()) << 16;
}

ShaderVar FragmentProcessor::TransformedCoordVars::operator[](size_t index) const {
  auto var = vars_[index];
  if (coordFunc_) var.name = coordFunc_(var.name);
  return var;
}

FragmentProcessor::TransformedCoordVars FragmentProcessor::TransformedCoordVars::childInputs(
    size_t childIndex, const CoordFunc& coordFunc) const {
  if (vars_ == nullptr) return {};
  size_t offset = processor_->numCoordTransforms();
  for (size_t i = 0; i < childIndex; ++i) offset += processor_->childProcessor(i)->totalCoordTransforms();
  CoordFunc combined = coordFunc_;
  if (coordFunc) {
    combined = coordFunc_ ? CoordFunc([outer = coordFunc_, inner = coordFunc](const std::string& name) {
      return inner(outer(name));
    })
                          : coordFunc;
  }
  return {processor_->childProcessor(childIndex), vars_ + offset, std::move(combined)};
}

FragmentProcessor::TextureSamplers FragmentProcessor::TextureSamplers::childInputs(size_t childIndex) const {
  if (samplers_ == nullptr) return {};
  size_t offset = processor_->numTextureSamplers();
  for (size_t i = 0; i < childIndex; ++i) offset += processor_->childProcessor(i)->totalTextureSamplers();
  return {processor_->childProcessor(childIndex), samplers_ + offset};
}

FragmentProcessor::Iter::Iter(const FragmentProcessor* processor) {
  if (processor != nullptr) stack_.push_back(processor);
}

FragmentProcessor::Iter::Iter(const ProgramInfo* programInfo) {
  for (size_t i = programInfo->numFragmentProcessors(); i > 0; --i) {
    stack_.push_back(programInfo->getFragmentProcessor(i - 1));
  }
}

const FragmentProcessor* FragmentProcessor::Iter::next() {
  if (stack_.empty()) return nullptr;
  const auto* processor = stack_.back();
  stack_.pop_back();
  for (size_t i = processor->numChildProcessors(); i > 0; --i) {
    stack_.push_back(processor->childProcessor(i - 1));
  }
  return processor;
}

FragmentProcessor* FragmentProcessor::MulInputByChildAlpha(BlockAllocator* allocator,
                                                           FragmentProcessor* child, bool inverted) {
  if (child == nullptr) return nullptr;
  return XfermodeFragmentProcessor::MakeFromDstProcessor(allocator, child,
                                                         inverted ? BlendMode::SrcOut : BlendMode::SrcIn);
}

FragmentProcessor* FragmentProcessor::Compose(BlockAllocator* allocator, FragmentProcessor* first,
                                              FragmentProcessor* second) {
  return ComposeFragmentProcessor::Make(allocator, first, second);
}

FragmentProcessor::~FragmentProcessor() {
  for (auto* child : children_) child->~FragmentProcessor();
}

size_t FragmentProcessor::registerChildProcessor(FragmentProcessor* child) {
  children_.push_back(child);
  return children_.size() - 1;
}

size_t FragmentProcessor::totalCoordTransforms() const {
  size_t count = numCoordTransforms();
  for (const auto* child : children_) count += child->totalCoordTransforms();
  return count;
}

size_t FragmentProcessor::totalTextureSamplers() const {
  size_t count = numTextureSamplers();
  for (const auto* child : children_) count += child->totalTextureSamplers();
  return count;
}

void FragmentProcessor::computeProcessorKey(Context* context, BytesKey* key) const {
  key->write(classID());
  onComputeProcessorKey(key);
  for (size_t i = 0; i < numTextureSamplers(); ++i) {
    if (auto texture = textureAt(i)) key->write(TextureKeyWord(texture.get()));
  }
  for (const auto* child : children_) child->computeProcessorKey(context, key);
}

void FragmentProcessor::emitChild(size_t childIndex, const std::string& inputColor, std::string* outputColor,
                                  EmitArgs& parentArgs, const CoordFunc& coordFunc) const {
  const auto* programInfo = parentArgs.fragBuilder->programBuilder()->programInfo();
  *outputColor += programInfo->getMangledSuffix(this);
  parentArgs.fragBuilder->codeAppendf("vec4 %s;", outputColor->c_str());
  internalEmitChild(childIndex, inputColor, *outputColor, parentArgs, coordFunc);
}

void FragmentProcessor::emitChild(size_t childIndex, const std::string& inputColor,
                                  EmitArgs& parentArgs) const {
  internalEmitChild(childIndex, inputColor, parentArgs.outputColor, parentArgs, {});
}

void FragmentProcessor::internalEmitChild(size_t childIndex, const std::string& inputColor,
                                          const std::string& outputColor, EmitArgs& parentArgs,
                                          const CoordFunc& coordFunc) const {
  auto* fragBuilder = parentArgs.fragBuilder;
  const auto* programInfo = fragBuilder->programBuilder()->programInfo();
  const auto* child = childProcessor(childIndex);
  fragBuilder->onBeforeChildProcEmitCode(child);
  std::string input = "vec4(1.0)";
  if (!inputColor.empty() && inputColor != "vec4(1.0)") {
    input = "_childInput" + programInfo->getMangledSuffix(child);
    fragBuilder->codeAppendf("vec4 %s = %s;", input.c_str(), inputColor.c_str());
  }
  fragBuilder->codeAppend("{\n");
  fragBuilder->codeAppendf("// Processor%d : %s\n", programInfo->getProcessorIndex(child),
                           child->name().c_str());
  EmitArgs childArgs(fragBuilder, parentArgs.uniformHandler, outputColor, input,
                     parentArgs.transformedCoords.childInputs(childIndex, coordFunc),
                     parentArgs.textureSamplers.childInputs(childIndex), coordFunc,
                     parentArgs.subsetVaryingName);
  child->emitCode(childArgs);
  fragBuilder->codeAppend("}\n");
  fragBuilder->onAfterChildProcEmitCode();
}

}  // namespace vexa
