#include "vexa/src/gpu/gradient_layout.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

GradientLayout::GradientLayout(uint32_t classID, const Matrix& matrix)
    : FragmentProcessor(classID), coordTransform_(matrix) {
  addCoordTransform(&coordTransform_);
}

void GradientLayout::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>(coordTransform_.matrix.hasPerspective() ? 1 : 0));
}

std::string GradientLayout::unitCoord(EmitArgs& args) const {
  return args.fragBuilder->emitPerspTextCoord(args.transformedCoords[0]);
}

LinearGradientLayout* LinearGradientLayout::Make(BlockAllocator* allocator, const Matrix& matrix) {
  return MakeInAllocator<LinearGradientLayout>(allocator, matrix);
}

LinearGradientLayout::LinearGradientLayout(const Matrix& matrix)
    : GradientLayout(ProcessorClassID<LinearGradientLayout>(), matrix) {}

void LinearGradientLayout::emitCode(EmitArgs& args) const {
  const auto coord = unitCoord(args);
  args.fragBuilder->codeAppendf("highp float t = %s.x + 1.0000000000000001e-05;", coord.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(t, 1.0, 0.0, 0.0);", args.outputColor.c_str());
}

RadialGradientLayout* RadialGradientLayout::Make(BlockAllocator* allocator, const Matrix& matrix) {
  return MakeInAllocator<RadialGradientLayout>(allocator, matrix);
}

RadialGradientLayout::RadialGradientLayout(const Matrix& matrix)
    : GradientLayout(ProcessorClassID<RadialGradientLayout>(), matrix) {}

void RadialGradientLayout::emitCode(EmitArgs& args) const {
  const auto coord = unitCoord(args);
  args.fragBuilder->codeAppendf("highp float t = length(%s);", coord.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(t, 1.0, 0.0, 0.0);", args.outputColor.c_str());
}

DiamondGradientLayout* DiamondGradientLayout::Make(BlockAllocator* allocator, const Matrix& matrix) {
  return MakeInAllocator<DiamondGradientLayout>(allocator, matrix);
}

DiamondGradientLayout::DiamondGradientLayout(const Matrix& matrix)
    : GradientLayout(ProcessorClassID<DiamondGradientLayout>(), matrix) {}

void DiamondGradientLayout::emitCode(EmitArgs& args) const {
  const auto coord = unitCoord(args);
  args.fragBuilder->codeAppendf("highp vec2 rotated = %s;", coord.c_str());
  args.fragBuilder->codeAppend("highp float t = max(abs(rotated.x), abs(rotated.y));");
  args.fragBuilder->codeAppendf("%s = vec4(t, 1.0, 0.0, 0.0);", args.outputColor.c_str());
}

ConicGradientLayout* ConicGradientLayout::Make(BlockAllocator* allocator, const Matrix& matrix, float bias,
                                               float scale) {
  return MakeInAllocator<ConicGradientLayout>(allocator, matrix, bias, scale);
}

ConicGradientLayout::ConicGradientLayout(const Matrix& matrix, float bias, float scale)
    : GradientLayout(ProcessorClassID<ConicGradientLayout>(), matrix), bias_(bias), scale_(scale) {}

void ConicGradientLayout::emitCode(EmitArgs& args) const {
  const auto bias = args.uniformHandler->addUniform("Bias", UniformFormat::Float, ShaderStage::Fragment);
  const auto scale = args.uniformHandler->addUniform("Scale", UniformFormat::Float, ShaderStage::Fragment);
  const auto coord = unitCoord(args);
  args.fragBuilder->codeAppendf("highp float angle = atan(-%s.y, -%s.x);", coord.c_str(), coord.c_str());
  args.fragBuilder->codeAppendf("highp float t = ((angle * 0.15915494309180001 + 0.5) + %s) * %s;",
                                bias.c_str(), scale.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(t, 1.0, 0.0, 0.0);", args.outputColor.c_str());
}

void ConicGradientLayout::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("Bias", bias_);
  fragmentUniformData->setData("Scale", scale_);
}

}  // namespace vexa
