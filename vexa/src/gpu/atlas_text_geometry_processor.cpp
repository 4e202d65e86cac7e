#include "vexa/src/gpu/atlas_text_geometry_processor.h"

#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

AtlasTextGeometryProcessor* AtlasTextGeometryProcessor::Make(BlockAllocator* allocator,
                                                             std::shared_ptr<TextureProxy> textureProxy,
                                                             AAType aaType, std::optional<Color> commonColor,
                                                             const SamplingOptions& sampling) {
  if (textureProxy == nullptr || textureProxy->getTextureView() == nullptr) return nullptr;
  return MakeInAllocator<GLSLAtlasTextGeometryProcessor>(allocator, std::move(textureProxy), aaType,
                                                         commonColor, sampling);
}

AtlasTextGeometryProcessor::AtlasTextGeometryProcessor(std::shared_ptr<TextureProxy> textureProxy,
                                                       AAType aaType, std::optional<Color> commonColor,
                                                       const SamplingOptions& sampling)
    : GeometryProcessor(ProcessorClassID<AtlasTextGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      maskCoord_{"maskCoord", VertexFormat::Float2},
      textureProxy_(std::move(textureProxy)),
      aaType_(aaType),
      commonColor_(commonColor) {
  if (aaType == AAType::Coverage) coverage_ = {"inCoverage", VertexFormat::Float};
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  const Attribute attributes[] = {position_, coverage_, maskCoord_, color_};
  setVertexAttributes(attributes, 4);
  samplerState_.minFilterMode = sampling.filterMode;
  samplerState_.magFilterMode = sampling.filterMode;
  samplerState_.mipmapMode = sampling.mipmapMode;
  textures_.push_back(textureProxy_->getTextureView()->getTexture());
  textureSamplerCount_ = textures_.size();
}

void AtlasTextGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  uint32_t flags = aaType_ == AAType::Coverage ? 1 : 0;
  if (commonColor_) flags |= 2;
  if (textureProxy_->isAlphaOnly()) flags |= 4;
  key->write(flags);
}

std::shared_ptr<GPUTexture> AtlasTextGeometryProcessor::textureAt(size_t index) const {
  return index < textures_.size() ? textures_[index] : nullptr;
}

void GLSLAtlasTextGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  auto atlasSizeInv =
      args.uniformHandler->addUniform("atlasSizeInv", UniformFormat::Float2, ShaderStage::Vertex);
  auto textureCoords = args.varyingHandler->addVarying("textureCoords", SLType::Float2);
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  vertBuilder->codeAppendf("%s = %s * %s;", textureCoords.name.c_str(), maskCoord_.name.c_str(),
                           atlasSizeInv.c_str());
  if (commonColor_) {
    auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
    fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  } else {
    auto color = PassThroughAttribute(args, "Color", SLType::Float4, color_);
    fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.name.c_str());
  }
  auto view = textureProxy_->getTextureView();
  auto sampler = args.uniformHandler->addSampler(view->getTexture().get(), "TextureSampler");
  fragBuilder->codeAppend("vec4 color = ");
  fragBuilder->appendTextureLookup(sampler, textureCoords.name);
  fragBuilder->codeAppend(";");
  if (!view->isAlphaOnly()) {
    fragBuilder->codeAppendf("%s = clamp(vec4(color.rgb/color.a, 1.0), 0.0, 1.0);", args.outputColor.c_str());
  }
  fragBuilder->codeAppendf("%s = vec4(color.a);", args.outputCoverage.c_str());
  vertBuilder->emitNormalizedPosition(position_.name);
}

void GLSLAtlasTextGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                             FPCoordTransformIter* transformIter) const {
  const Point pixel = textureProxy_->getTextureView()->getTextureCoord(1, 1);
  vertexUniformData->setData("atlasSizeInv", pixel);
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

}  // namespace vexa
