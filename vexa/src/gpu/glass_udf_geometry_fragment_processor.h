#pragma once

#include <memory>

#include "vexa/src/core/point.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class TextureProxy;

// How the blurred fields of a mask-defined glass are read (distances in glass units).
struct GlassUDFGeometryParams {
  float halfWidth = 0;
  float halfHeight = 0;
  float offsetScale = 0;
  float splay = 0;
  float refractionDistance = 0;
  float lightAngle = 0;
  float edgeBand = 0;
  // Step of the height gradient's finite differences.
  float gradientRadius = 0;
  // Glass units covered by one texel of the fine (refraction) field.
  Point fineTexelSize = {};
  // Span of the edge field's central differences.
  Point edgeSpan = {};
  // Texel offsets subtracted when glass UV is mapped into each field.
  Point fineMaskOrigin = {};
  Point edgeMaskOrigin = {};
  Point edgeTexelSize = {};
};

// The glass geometry (direction, offset, light) of a shape given by two blurred fields of its
// mask: the refraction field (24-bit packed height) and, for the rim light, the edge field (height
// in alpha, 0.5 on the outline). Both fields are sampled with clamp-to-border, so that reads past
// them give zero.
class GlassUDFGeometryFragmentProcessor final : public FragmentProcessor {
 public:
  // Null without an allocator or a fine field, or with edge light on and no edge field.
  static GlassUDFGeometryFragmentProcessor* Make(BlockAllocator* allocator,
                                                 std::shared_ptr<TextureProxy> fineMask,
                                                 std::shared_ptr<TextureProxy> edgeMask,
                                                 const GlassUDFGeometryParams& params, bool edgeLightEnabled);

  std::string name() const override { return "GlassUDFGeometryFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;
  size_t numTextureSamplers() const override { return edgeLightEnabled_ ? 2 : 1; }
  bool hasTextures() const override;
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  SamplerState samplerStateAt(size_t index) const override;

 private:
  GlassUDFGeometryFragmentProcessor(std::shared_ptr<TextureProxy> fineMask,
                                    std::shared_ptr<TextureProxy> edgeMask,
                                    const GlassUDFGeometryParams& params, bool edgeLightEnabled);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<TextureProxy> fineMask_;
  std::shared_ptr<TextureProxy> edgeMask_;
  GlassUDFGeometryParams params_;
  bool edgeLightEnabled_;
};

}  // namespace vexa
