#include "vexa/src/gpu/clamped_gradient_effect.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

ClampedGradientEffect* ClampedGradientEffect::Make(BlockAllocator* allocator, FragmentProcessor* colorizer,
                                                   FragmentProcessor* layout, const Color& leftBorderColor,
                                                   const Color& rightBorderColor) {
  if (colorizer == nullptr || layout == nullptr) {
    if (colorizer != nullptr) colorizer->~FragmentProcessor();
    if (layout != nullptr) layout->~FragmentProcessor();
    return nullptr;
  }
  auto* effect =
      MakeInAllocator<ClampedGradientEffect>(allocator, colorizer, layout, leftBorderColor, rightBorderColor);
  if (effect == nullptr) {
    colorizer->~FragmentProcessor();
    layout->~FragmentProcessor();
  }
  return effect;
}

ClampedGradientEffect::ClampedGradientEffect(FragmentProcessor* colorizer, FragmentProcessor* layout,
                                             const Color& leftBorderColor, const Color& rightBorderColor)
    : FragmentProcessor(ProcessorClassID<ClampedGradientEffect>()),
      leftBorderColor_(leftBorderColor),
      rightBorderColor_(rightBorderColor) {
  colorizerIndex_ = registerChildProcessor(colorizer);
  gradLayoutIndex_ = registerChildProcessor(layout);
}

void ClampedGradientEffect::emitCode(EmitArgs& args) const {
  auto* uniforms = args.uniformHandler;
  const auto left = uniforms->addUniform("leftBorderColor", UniformFormat::Float4, ShaderStage::Fragment);
  const auto right = uniforms->addUniform("rightBorderColor", UniformFormat::Float4, ShaderStage::Fragment);
  auto* fsb = args.fragBuilder;
  const char* out = args.outputColor.c_str();
  std::string layoutColor = "_child1";
  emitChild(gradLayoutIndex_, "", &layoutColor, args);
  fsb->codeAppendf("vec4 t = %s;", layoutColor.c_str());
  fsb->codeAppend("if (t.y < 0.0) {");
  fsb->codeAppendf("%s = vec4(0.0);", out);
  fsb->codeAppend("} else if (t.x <= 0.0) {");
  fsb->codeAppendf("%s = %s;", out, left.c_str());
  fsb->codeAppend("} else if (t.x >= 1.0) {");
  fsb->codeAppendf("%s = %s;", out, right.c_str());
  fsb->codeAppend("} else {");
  // OpenGL samples textures in non-uniform control flow, so the colorizer runs only where used.
  std::string colorizerColor = "_child0";
  emitChild(colorizerIndex_, "t", &colorizerColor, args);
  fsb->codeAppendf("%s = %s;", out, colorizerColor.c_str());
  fsb->codeAppend("}");
  fsb->codeAppendf("%s.rgb *= %s.a;", out, out);
  fsb->codeAppendf("%s *= %s.a;", out, args.inputColor.c_str());
}

void ClampedGradientEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("leftBorderColor", leftBorderColor_);
  fragmentUniformData->setData("rightBorderColor", rightBorderColor_);
}

}  // namespace vexa
