#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/sampler_state.h"

namespace vexa {

class BlockAllocator;
class GPUTexture;
class TextureProxy;

// Draws quads whose pixels come from one atlas texture (glyph masks or colour glyphs): every
// vertex has a device position ("aPosition"), its position in the atlas in atlas pixels
// ("maskCoord", normalised in the vertex shader), and optionally a coverage ("inCoverage") and a
// colour ("inColor"). An alpha-only atlas gives coverage; a colour atlas gives its unpremultiplied
// colour and its alpha as coverage.
class AtlasTextGeometryProcessor : public GeometryProcessor {
 public:
  // Placed in the allocator; null without memory or when the atlas has no texture yet.
  static AtlasTextGeometryProcessor* Make(BlockAllocator* allocator,
                                          std::shared_ptr<TextureProxy> textureProxy, AAType aaType,
                                          std::optional<Color> commonColor, const SamplingOptions& sampling);

  std::string name() const override { return "AtlasTextGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  SamplerState samplerStateAt(size_t) const override { return samplerState_; }

  AtlasTextGeometryProcessor(std::shared_ptr<TextureProxy> textureProxy, AAType aaType,
                             std::optional<Color> commonColor, const SamplingOptions& sampling);

 protected:
  Attribute position_;
  Attribute coverage_;
  Attribute maskCoord_;
  Attribute color_;
  std::shared_ptr<TextureProxy> textureProxy_;
  AAType aaType_ = AAType::None;
  std::optional<Color> commonColor_;
  std::vector<std::shared_ptr<GPUTexture>> textures_;
  SamplerState samplerState_;
};

class GLSLAtlasTextGeometryProcessor final : public AtlasTextGeometryProcessor {
 public:
  using AtlasTextGeometryProcessor::AtlasTextGeometryProcessor;

  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
};

}  // namespace vexa
