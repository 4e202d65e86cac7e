#include "vexa/src/gpu/gradient_colorizer.h"

#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

Color Scaled(const Color& c, float s) {
  return {c.red * s, c.green * s, c.blue * s, c.alpha * s};
}
Color Sum(const Color& a, const Color& b) {
  return {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
}
Color Difference(const Color& a, const Color& b) {
  return Sum(a, Scaled(b, -1));
}

}  // namespace

SingleIntervalGradientColorizer* SingleIntervalGradientColorizer::Make(BlockAllocator* allocator,
                                                                       const Color& start, const Color& end) {
  return MakeInAllocator<SingleIntervalGradientColorizer>(allocator, start, end);
}

SingleIntervalGradientColorizer::SingleIntervalGradientColorizer(const Color& start, const Color& end)
    : FragmentProcessor(ProcessorClassID<SingleIntervalGradientColorizer>()), start_(start), end_(end) {}

void SingleIntervalGradientColorizer::emitCode(EmitArgs& args) const {
  const auto start = args.uniformHandler->addUniform("start", UniformFormat::Float4, ShaderStage::Fragment);
  const auto end = args.uniformHandler->addUniform("end", UniformFormat::Float4, ShaderStage::Fragment);
  args.fragBuilder->codeAppendf("float t = %s.x;", args.inputColor.c_str());
  args.fragBuilder->codeAppendf("%s = (1.0 - t) * %s + t * %s;", args.outputColor.c_str(), start.c_str(),
                                end.c_str());
}

void SingleIntervalGradientColorizer::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("start", start_);
  fragmentUniformData->setData("end", end_);
}

DualIntervalGradientColorizer* DualIntervalGradientColorizer::Make(BlockAllocator* allocator, const Color& c0,
                                                                   const Color& c1, const Color& c2,
                                                                   const Color& c3, float threshold) {
  const Color scale01 = Scaled(Difference(c1, c0), 1.0f / threshold);
  const Color scale23 = Scaled(Difference(c3, c2), 1.0f / (1.0f - threshold));
  const Color bias23 = Difference(c2, Scaled(scale23, threshold));
  return MakeInAllocator<DualIntervalGradientColorizer>(allocator, scale01, c0, scale23, bias23, threshold);
}

DualIntervalGradientColorizer::DualIntervalGradientColorizer(const Color& scale01, const Color& bias01,
                                                             const Color& scale23, const Color& bias23,
                                                             float threshold)
    : FragmentProcessor(ProcessorClassID<DualIntervalGradientColorizer>()),
      scale01_(scale01),
      bias01_(bias01),
      scale23_(scale23),
      bias23_(bias23),
      threshold_(threshold) {}

Color DualIntervalGradientColorizer::colorAt(float t) const {
  return t < threshold_ ? Sum(Scaled(scale01_, t), bias01_) : Sum(Scaled(scale23_, t), bias23_);
}

void DualIntervalGradientColorizer::emitCode(EmitArgs& args) const {
  auto* uniforms = args.uniformHandler;
  const auto scale01 = uniforms->addUniform("scale01", UniformFormat::Float4, ShaderStage::Fragment);
  const auto bias01 = uniforms->addUniform("bias01", UniformFormat::Float4, ShaderStage::Fragment);
  const auto scale23 = uniforms->addUniform("scale23", UniformFormat::Float4, ShaderStage::Fragment);
  const auto bias23 = uniforms->addUniform("bias23", UniformFormat::Float4, ShaderStage::Fragment);
  const auto threshold = uniforms->addUniform("threshold", UniformFormat::Float, ShaderStage::Fragment);
  auto* fsb = args.fragBuilder;
  fsb->codeAppendf("float t = %s.x;", args.inputColor.c_str());
  fsb->codeAppend("vec4 scale, bias;");
  fsb->codeAppendf("if (t < %s) {", threshold.c_str());
  fsb->codeAppendf("scale = %s;", scale01.c_str());
  fsb->codeAppendf("bias = %s;", bias01.c_str());
  fsb->codeAppend("} else {");
  fsb->codeAppendf("scale = %s;", scale23.c_str());
  fsb->codeAppendf("bias = %s;", bias23.c_str());
  fsb->codeAppend("}");
  fsb->codeAppendf("%s = vec4(t * scale + bias);", args.outputColor.c_str());
}

void DualIntervalGradientColorizer::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("scale01", scale01_);
  fragmentUniformData->setData("bias01", bias01_);
  fragmentUniformData->setData("scale23", scale23_);
  fragmentUniformData->setData("bias23", bias23_);
  fragmentUniformData->setData("threshold", threshold_);
}

TextureGradientColorizer* TextureGradientColorizer::Make(BlockAllocator* allocator,
                                                         std::shared_ptr<TextureProxy> textureProxy) {
  if (textureProxy == nullptr) return nullptr;
  return MakeInAllocator<TextureGradientColorizer>(allocator, std::move(textureProxy));
}

TextureGradientColorizer::TextureGradientColorizer(std::shared_ptr<TextureProxy> textureProxy)
    : FragmentProcessor(ProcessorClassID<TextureGradientColorizer>()),
      textureProxy_(std::move(textureProxy)) {}

TextureGradientColorizer::~TextureGradientColorizer() = default;

size_t TextureGradientColorizer::numTextureSamplers() const {
  return textureAt(0) == nullptr ? 0 : 1;
}

// The code samples its table unconditionally: a table that was never made skips the draw.
bool TextureGradientColorizer::hasTextures() const {
  return textureAt(0) != nullptr;
}

std::shared_ptr<GPUTexture> TextureGradientColorizer::textureAt(size_t) const {
  auto view = textureProxy_->getTextureView();
  return view == nullptr ? nullptr : view->getTexture();
}

void TextureGradientColorizer::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  fsb->codeAppendf("highp vec2 coord = vec2(%s.x, 0.5);", args.inputColor.c_str());
  fsb->codeAppendf("%s = ", args.outputColor.c_str());
  fsb->appendTextureLookup(args.textureSamplers[0], "coord");
  fsb->codeAppend(";");
}

}  // namespace vexa
