#include "vexa/src/core/color_shader.h"

#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"

namespace vexa {

std::shared_ptr<Shader> Shader::MakeColorShader(const Color& color) {
  return std::make_shared<ColorShader>(color);
}

bool ColorShader::asColor(Color* color) const {
  if (color != nullptr) *color = color_;
  return true;
}

std::shared_ptr<Shader> ColorShader::makeWithMatrix(const Matrix&) const {
  return std::const_pointer_cast<Shader>(shared_from_this());
}

bool ColorShader::isEqual(const Shader& other) const {
  const auto* colorShader = dynamic_cast<const ColorShader*>(&other);
  return colorShader != nullptr && colorShader->color_.alpha == color_.alpha &&
         colorShader->color_.red == color_.red && colorShader->color_.green == color_.green &&
         colorShader->color_.blue == color_.blue;
}

FragmentProcessor* ColorShader::asFragmentProcessor(const FPArgs& args, const Matrix*,
                                                    const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (args.context == nullptr) return nullptr;
  float rgba[4] = {color_.red, color_.green, color_.blue, color_.alpha};
  ColorSpaceXformSteps steps(nullptr, AlphaType::Unpremultiplied, dstColorSpace.get(),
                             AlphaType::Premultiplied);
  steps.apply(rgba);
  return ConstColorProcessor::Make(args.context->drawingAllocator(), {rgba[0], rgba[1], rgba[2], rgba[3]},
                                   ConstColorProcessor::InputMode::ModulateA);
}

}  // namespace vexa
