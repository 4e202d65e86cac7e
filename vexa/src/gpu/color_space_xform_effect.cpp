#include "vexa/src/gpu/color_space_xform_effect.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"

namespace vexa {

static uint32_t CurveKind(const TransferFunction& tf) {
  return static_cast<uint32_t>(colorprofile::classify(tf));
}

void EmitColorSpaceXformUniforms(ColorSpaceXformUniforms* uniforms, UniformHandler* uniformHandler,
                                 const ColorSpaceXformSteps* steps, ShaderStage stage) {
  if (steps == nullptr) return;
  uniforms->flags = steps->flags;
  if (steps->flags.linearize) {
    uniforms->srcTF0 = uniformHandler->addUniform("SrcTF0", UniformFormat::Float4, stage);
    uniforms->srcTF1 = uniformHandler->addUniform("SrcTF1", UniformFormat::Float4, stage);
    uniforms->srcTFKind = CurveKind(steps->srcTF);
  }
  if (steps->flags.srcOOTF) {
    uniforms->srcOOTF = uniformHandler->addUniform("SrcOOTF", UniformFormat::Float4, stage);
  }
  if (steps->flags.gamutTransform) {
    uniforms->gamutXform = uniformHandler->addUniform("ColorXform", UniformFormat::Float3x3, stage);
  }
  if (steps->flags.dstOOTF) {
    uniforms->dstOOTF = uniformHandler->addUniform("DstOOTF", UniformFormat::Float4, stage);
  }
  if (steps->flags.encode) {
    uniforms->dstTF0 = uniformHandler->addUniform("DstTF0", UniformFormat::Float4, stage);
    uniforms->dstTF1 = uniformHandler->addUniform("DstTF1", UniformFormat::Float4, stage);
    uniforms->dstTFKind = CurveKind(steps->dstTFInv);
  }
}

void SetColorSpaceXformData(UniformData* uniformData, const ColorSpaceXformSteps* steps) {
  if (steps == nullptr) return;
  auto setCurve = [uniformData](const char* name0, const char* name1, const TransferFunction& tf) {
    const float tf0[4] = {tf.g, tf.a, tf.b, tf.c};
    const float tf1[4] = {tf.d, tf.e, tf.f, 0};
    uniformData->setData(name0, tf0);
    uniformData->setData(name1, tf1);
  };
  if (steps->flags.linearize) setCurve("SrcTF0", "SrcTF1", steps->srcTF);
  if (steps->flags.srcOOTF) uniformData->setData("SrcOOTF", steps->srcOOTF);
  if (steps->flags.gamutTransform) {
    const float* m = steps->srcToDstMatrix;
    const float columns[12] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0};
    uniformData->setData("ColorXform", columns);
  }
  if (steps->flags.dstOOTF) uniformData->setData("DstOOTF", steps->dstOOTF);
  if (steps->flags.encode) setCurve("DstTF0", "DstTF1", steps->dstTFInv);
}

ColorSpaceXformEffect* ColorSpaceXformEffect::Make(BlockAllocator* allocator, const ColorSpace* src,
                                                   AlphaType srcAlphaType, const ColorSpace* dst,
                                                   AlphaType dstAlphaType) {
  return Make(allocator, std::make_shared<ColorSpaceXformSteps>(src, srcAlphaType, dst, dstAlphaType));
}

ColorSpaceXformEffect* ColorSpaceXformEffect::Make(BlockAllocator* allocator,
                                                   std::shared_ptr<ColorSpaceXformSteps> steps) {
  return MakeInAllocator<ColorSpaceXformEffect>(allocator, std::move(steps));
}

void ColorSpaceXformEffect::emitCode(EmitArgs& args) const {
  ColorSpaceXformUniforms uniforms;
  EmitColorSpaceXformUniforms(&uniforms, args.uniformHandler, steps_.get(), ShaderStage::Fragment);
  std::string expression;
  args.fragBuilder->appendColorGamutXform(&expression, args.inputColor,
                                          steps_ != nullptr ? &uniforms : nullptr);
  args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), expression.c_str());
}

void ColorSpaceXformEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  SetColorSpaceXformData(fragmentUniformData, steps_.get());
}

}  // namespace vexa
