#include "vexa/src/gpu/porter_duff_xfer_processor.h"

#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/blend_mode_glsl.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

PorterDuffXferProcessor* PorterDuffXferProcessor::Make(BlockAllocator* allocator, BlendMode blendMode,
                                                       DstTextureInfo dstTextureInfo) {
  return MakeInAllocator<PorterDuffXferProcessor>(allocator, blendMode, std::move(dstTextureInfo));
}

void PorterDuffXferProcessor::computeProcessorKey(Context* context, BytesKey* key) const {
  XferProcessor::computeProcessorKey(context, key);
  if (const auto* view = dstTextureView()) key->write(TextureKeyWord(view->getTexture().get()));
}

const TextureView* PorterDuffXferProcessor::dstTextureView() const {
  if (dstTextureInfo_.textureProxy == nullptr) return nullptr;
  return dstTextureInfo_.textureProxy->getTextureView().get();
}

void PorterDuffXferProcessor::emitCode(const EmitArgs& args) const {
  auto* fragBuilder = args.fragBuilder;
  const auto dstColor = fragBuilder->dstColor();
  const char* coverage = args.inputCoverage.c_str();
  if (args.dstTextureSamplerHandle != -1) {
    fragBuilder->codeAppendf("if (%s.r <= 0.0 && %s.g <= 0.0 && %s.b <= 0.0) {", coverage, coverage,
                             coverage);
    fragBuilder->codeAppend("discard;");
    fragBuilder->codeAppend("}");
    auto upperLeft =
        args.uniformHandler->addUniform("DstTextureUpperLeft", UniformFormat::Float2, ShaderStage::Fragment);
    auto coordScale =
        args.uniformHandler->addUniform("DstTextureCoordScale", UniformFormat::Float2, ShaderStage::Fragment);
    fragBuilder->codeAppend("// Read color from copy of the destination.\n");
    fragBuilder->codeAppendf("highp vec2 %s = (gl_FragCoord.xy - %s) * %s;", "_dstTexCoord",
                             upperLeft.c_str(), coordScale.c_str());
    fragBuilder->codeAppendf("vec4 %s = ", dstColor.c_str());
    fragBuilder->appendTextureLookup(args.dstTextureSamplerHandle, "_dstTexCoord");
    fragBuilder->codeAppend(";");
  }
  fragBuilder->codeAppendf("vec4 %s;", "localOutputColor");
  AppendBlendMode(fragBuilder, args.inputColor, args.inputCoverage, dstColor, "localOutputColor", blendMode_,
                  true);
  if (!GetBlendFormula(blendMode_, true, nullptr)) {
    fragBuilder->codeAppendf("%s = %s * %s + (vec4(1.0) - %s) * %s;", "localOutputColor", coverage,
                             "localOutputColor", coverage, dstColor.c_str());
  }
  fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), "localOutputColor");
}

void PorterDuffXferProcessor::setData(UniformData*, UniformData* fragmentUniformData) const {
  const auto* view = dstTextureView();
  if (view == nullptr) return;
  fragmentUniformData->setData("DstTextureUpperLeft", dstTextureInfo_.offset);
  const auto texture = view->getTexture();
  Point scale = {1, 1};
  if (texture->type() != TextureType::Rectangle) {
    scale = {1.0f / static_cast<float>(texture->width()), 1.0f / static_cast<float>(texture->height())};
  }
  fragmentUniformData->setData("DstTextureCoordScale", scale);
}

}  // namespace vexa
