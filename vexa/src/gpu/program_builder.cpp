#include "vexa/src/gpu/program_builder.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/xfer_processor.h"

namespace vexa {

static constexpr char kRTAdjustName[] = "vexa_RTAdjust";
static constexpr char kVertexUniformBlockName[] = "VertexUniformBlock";
static constexpr char kFragmentUniformBlockName[] = "FragmentUniformBlock";

std::shared_ptr<Program> ProgramBuilder::CreateProgram(Context* context, const ProgramInfo* programInfo) {
  GLSLProgramBuilder builder(context, programInfo);
  if (!builder.emitProcessors()) return nullptr;
  return builder.finalize();
}

const ShaderLanguageCaps* ProgramBuilder::shaderCaps() const {
  return context_->shaderCaps();
}

std::string ProgramBuilder::nameVariable(const std::string& name) const {
  if (currentProcessors_.empty()) return name;
  return name + programInfo_->getMangledSuffix(currentProcessors_.back());
}

void ProgramBuilder::nameExpression(std::string* output, const std::string& baseName) {
  if (output->empty()) *output = nameVariable(baseName);
  if (baseName == "outputCoverage" && shaderCaps()->usesPrecisionQualifiers) {
    fragmentShaderBuilder()->codeAppendf("highp vec4 %s;", output->c_str());
  } else {
    fragmentShaderBuilder()->codeAppendf("vec4 %s;", output->c_str());
  }
}

bool ProgramBuilder::emitAndInstallProcessors() {
  std::string color;
  std::string coverage;
  emitAndInstallGeoProc(&color, &coverage);
  emitAndInstallFragProcs(&color, &coverage);
  emitAndInstallXferProc(color, coverage);
  emitFSOutputSwizzle();
  return checkSamplerCounts();
}

void ProgramBuilder::emitAndInstallGeoProc(std::string* outputColor, std::string* outputCoverage) {
  uniformHandler()->addUniform(kRTAdjustName, UniformFormat::Float4, ShaderStage::Vertex);
  const auto* geometryProcessor = programInfo_->getGeometryProcessor();
  pushProcessor(geometryProcessor);
  nameExpression(outputColor, "outputColor");
  nameExpression(outputCoverage, "outputCoverage");
  const int index = programInfo_->getProcessorIndex(geometryProcessor);
  const auto name = geometryProcessor->name();
  fragmentShaderBuilder()->codeAppendf("{ // Processor%d : %s\n", index, name.c_str());
  vertexShaderBuilder()->codeAppendf("// Processor%d : %s\n", index, name.c_str());
  GeometryProcessor::FPCoordTransformHandler transformHandler(programInfo_, &transformedCoordVars_);
  GeometryProcessor::EmitArgs args{
      vertexShaderBuilder(), fragmentShaderBuilder(), varyingHandler(),  uniformHandler(),   shaderCaps(),
      *outputColor,          *outputCoverage,         &transformHandler, &subsetVaryingName_};
  geometryProcessor->emitCode(args);
  fragmentShaderBuilder()->codeAppend("}");
  popProcessor();
}

void ProgramBuilder::emitAndInstallFragProcs(std::string* color, std::string* coverage) {
  size_t transformedCoordVarsIndex = 0;
  const size_t count = programInfo_->numFragmentProcessors();
  for (size_t i = 0; i < count; ++i) {
    const auto* processor = programInfo_->getFragmentProcessor(i);
    std::string* input = i < programInfo_->numColorFragmentProcessors() ? color : coverage;
    *input = emitAndInstallFragProc(processor, transformedCoordVarsIndex, *input);
    transformedCoordVarsIndex += processor->totalCoordTransforms();
  }
}

std::string ProgramBuilder::emitAndInstallFragProc(const FragmentProcessor* processor,
                                                   size_t transformedCoordVarsIndex,
                                                   const std::string& input) {
  pushProcessor(processor);
  std::string output;
  nameExpression(&output, "output");
  auto* fragBuilder = fragmentShaderBuilder();
  fragBuilder->codeAppendf("{ // Processor%d : %s\n", programInfo_->getProcessorIndex(processor),
                           processor->name().c_str());
  std::vector<SamplerHandle> samplerHandles;
  int samplerIndex = 0;
  FragmentProcessor::Iter iter(processor);
  while (const auto* node = iter.next()) {
    for (size_t i = 0; i < node->numTextureSamplers(); ++i) {
      const auto name = "TextureSampler_" + std::to_string(samplerIndex++);
      ++numFragmentSamplers_;
      samplerHandles.push_back(uniformHandler()->addSampler(node->textureAt(i).get(), name));
    }
  }
  FragmentProcessor::TransformedCoordVars coords;
  if (transformedCoordVarsIndex < transformedCoordVars_.size()) {
    coords = {processor, transformedCoordVars_.data() + transformedCoordVarsIndex};
  }
  FragmentProcessor::TextureSamplers samplers;
  if (!samplerHandles.empty()) samplers = {processor, samplerHandles.data()};
  FragmentProcessor::EmitArgs args(fragBuilder, uniformHandler(), output, input.empty() ? "vec4(1.0)" : input,
                                   coords, samplers, {}, subsetVaryingName_);
  processor->emitCode(args);
  fragBuilder->codeAppend("}");
  popProcessor();
  return output;
}

void ProgramBuilder::emitAndInstallXferProc(const std::string& colorIn, const std::string& coverageIn) {
  const auto* xferProcessor = programInfo_->getXferProcessor();
  pushProcessor(xferProcessor);
  auto* fragBuilder = fragmentShaderBuilder();
  fragBuilder->codeAppendf("{ // Processor%d : %s\n", programInfo_->getProcessorIndex(xferProcessor),
                           xferProcessor->name().c_str());
  SamplerHandle dstTextureSamplerHandle = -1;
  if (const auto* dstTextureView = xferProcessor->dstTextureView()) {
    ++numFragmentSamplers_;
    dstTextureSamplerHandle =
        uniformHandler()->addSampler(dstTextureView->getTexture().get(), "DstTextureSampler");
  }
  XferProcessor::EmitArgs args{fragBuilder,
                               uniformHandler(),
                               colorIn.empty() ? "vec4(1.0)" : colorIn,
                               coverageIn.empty() ? "vec4(1.0)" : coverageIn,
                               fragBuilder->colorOutputName(),
                               dstTextureSamplerHandle};
  xferProcessor->emitCode(args);
  fragBuilder->codeAppend("}");
  popProcessor();
}

void ProgramBuilder::emitFSOutputSwizzle() {
  const auto swizzle = programInfo_->getOutputSwizzle();
  if (swizzle == Swizzle::RGBA()) return;
  auto* fragBuilder = fragmentShaderBuilder();
  const auto output = fragBuilder->colorOutputName();
  fragBuilder->codeAppendf("%s = %s.%s;", output.c_str(), output.c_str(), swizzle.c_str());
}

GLSLProgramBuilder::GLSLProgramBuilder(Context* context, const ProgramInfo* programInfo)
    : ProgramBuilder(context, programInfo),
      varyingHandler_(this),
      uniformHandler_(this),
      vertexBuilder_(this),
      fragmentBuilder_(this) {}

std::string GLSLProgramBuilder::getShaderVarDeclarations(const ShaderVar& var, ShaderStage stage) const {
  static constexpr const char* kModifiers[][2] = {
      {"", ""},       {"in", "in"},      {"out", "in"}, {"flat out", "flat in"}, {"uniform", "uniform"},
      {"out", "out"}, {"inout", "inout"}};
  std::string result;
  const auto modifier = static_cast<size_t>(var.modifier);
  if (modifier < sizeof(kModifiers) / sizeof(kModifiers[0])) {
    if (modifier != 0) {
      result += kModifiers[modifier][stage == ShaderStage::Vertex ? 0 : 1];
      result += " ";
    }
  } else {
    result += " ";
  }
  if (shaderCaps()->usesPrecisionQualifiers) {
    result += SLTypePrecision(var.type);
    result += " ";
  }
  result += SLTypeName(var.type);
  result += " ";
  result += var.name;
  return result;
}

std::string GLSLProgramBuilder::getUniformBlockDeclaration(ShaderStage stage,
                                                           const std::vector<UniformEntry>& uniforms) const {
  if (uniforms.empty()) return "";
  std::string result = "layout(std140) uniform ";
  result += stage == ShaderStage::Vertex ? kVertexUniformBlockName : kFragmentUniformBlockName;
  result += " {\n";
  const bool precision = shaderCaps()->usesPrecisionQualifiers;
  for (const auto& uniform : uniforms) {
    const ShaderVar var(uniform);
    result += "    ";
    if (precision) result += SLTypePrecision(var.type);
    result += " ";
    result += SLTypeName(var.type);
    result += " ";
    result += uniform.name;
    if (uniform.count > 1) result += "[" + std::to_string(uniform.count) + "]";
    result += ";\n";
  }
  result += "};\n";
  return result;
}

bool GLSLProgramBuilder::checkSamplerCounts() {
  if (shaderCaps()->maxFragmentSamplers >= numFragmentSamplers_) return true;
  PrintError("Program would use too many fragment samplers.");
  return false;
}

std::pair<std::string, std::string> GLSLProgramBuilder::finalizeShaders() {
  if (!shadersFinalized_) {
    fragmentBuilder_.declareCustomOutputColor();
    varyingHandler_.finalize();
    vertexBuilder_.finalize();
    fragmentBuilder_.finalize();
    shadersFinalized_ = true;
  }
  return {vertexBuilder_.shaderString(), fragmentBuilder_.shaderString()};
}

static uint64_t AttributesStride(const std::vector<Attribute>& attributes) {
  uint64_t stride = 0;
  for (const auto& attribute : attributes) stride += VertexFormatSize(attribute.format);
  return stride;
}

std::shared_ptr<Program> GLSLProgramBuilder::finalize() {
  auto [vertexSource, fragmentSource] = finalizeShaders();
  auto* gpu = context_->gpu();
  auto vertexModule = gpu->createShaderModule({vertexSource, ShaderStage::Vertex});
  if (vertexModule == nullptr) return nullptr;
  auto fragmentModule = gpu->createShaderModule({fragmentSource, ShaderStage::Fragment});
  if (fragmentModule == nullptr) return nullptr;

  RenderPipelineDescriptor descriptor;
  const auto* geometryProcessor = programInfo_->getGeometryProcessor();
  descriptor.vertex.module = vertexModule;
  descriptor.vertex.entryPoint = "main";
  const auto& vertexAttributes = geometryProcessor->vertexAttributes();
  descriptor.vertex.bufferLayouts.push_back(
      {AttributesStride(vertexAttributes), VertexStepMode::Vertex, vertexAttributes});
  const auto& instanceAttributes = geometryProcessor->instanceAttributes();
  if (!instanceAttributes.empty()) {
    descriptor.vertex.bufferLayouts.push_back(
        {AttributesStride(instanceAttributes), VertexStepMode::Instance, instanceAttributes});
  }
  descriptor.fragment.module = fragmentModule;
  descriptor.fragment.entryPoint = "main";
  descriptor.fragment.colorAttachments.push_back(programInfo_->getPipelineColorAttachment());

  auto vertexUniformData = uniformHandler_.makeUniformData(ShaderStage::Vertex);
  auto fragmentUniformData = uniformHandler_.makeUniformData(ShaderStage::Fragment);
  if (vertexUniformData != nullptr) descriptor.uniformBlocks.push_back({kVertexUniformBlockName, 0, 1});
  if (fragmentUniformData != nullptr) descriptor.uniformBlocks.push_back({kFragmentUniformBlockName, 1, 2});
  const auto& samplers = uniformHandler_.samplers();
  for (size_t i = 0; i < samplers.size(); ++i) {
    descriptor.textureSamplers.push_back({samplers[i].name, static_cast<uint32_t>(i), 3});
  }
  programInfo_->getDepthStencilDescriptor(&descriptor.depthStencil);
  descriptor.primitive.cullMode = programInfo_->cullMode();
  descriptor.primitive.frontFace = FrontFace::CW;
  descriptor.multisample.count = programInfo_->getSampleCount();

  auto pipeline = gpu->createRenderPipeline(descriptor);
  if (pipeline == nullptr) return nullptr;
  return std::make_shared<Program>(std::move(pipeline), std::move(vertexUniformData),
                                   std::move(fragmentUniformData));
}

}  // namespace vexa
