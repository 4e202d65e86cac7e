#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class TextureProxy;
class TextureView;

// How a texture effect samples: the filters, whether samples stay strictly inside the subset
// (constraint 0) or may bleed (1), and the subset in texels.
struct TextureSamplingArgs {
  FilterMode minFilterMode = FilterMode::Linear;
  FilterMode magFilterMode = FilterMode::Linear;
  MipmapMode mipmapMode = MipmapMode::None;
  int32_t constraint = 1;
  std::optional<Rect> subset;
};

// Samples one texture (RGBA, alpha-only, with its alpha stored in a second region, or YUV
// planes converted to RGB) through one coordinate transform, times the input colour.
class TextureEffect final : public FragmentProcessor {
 public:
  // Null without a proxy. With forceAsMask a colour texture only scales the input by its alpha.
  static FragmentProcessor* Make(BlockAllocator* allocator, std::shared_ptr<TextureProxy> proxy,
                                 const TextureSamplingArgs& args, const Matrix& uvMatrix = Matrix::I(),
                                 bool forceAsMask = false);
  // alphaStart is the texel offset from a colour texel to the texel holding its alpha.
  static TextureEffect* MakeWithAlphaStart(BlockAllocator* allocator, std::shared_ptr<TextureProxy> proxy,
                                           const TextureSamplingArgs& args, const Point& alphaStart,
                                           const Matrix& uvMatrix = Matrix::I());

  std::string name() const override { return "TextureEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;
  size_t numTextureSamplers() const override;
  bool hasTextures() const override { return view() != nullptr; }
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  SamplerState samplerStateAt(size_t) const override { return samplerState_; }

 private:
  TextureEffect(std::shared_ptr<TextureProxy> proxy, const TextureSamplingArgs& args, const Point& alphaStart,
                const Matrix& uvMatrix);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<TextureView> view() const;
  bool needSubset(const TextureView* view) const;
  void emitRGBA(EmitArgs& args, const TextureView* view) const;
  void emitYUV(EmitArgs& args, const TextureView* view) const;
  // Declares "Subset" when needed and returns its name (empty when not).
  std::string subsetUniform(EmitArgs& args, const TextureView* view) const;

  std::shared_ptr<TextureProxy> textureProxy_;
  SamplerState samplerState_;
  int32_t constraint_ = 1;
  Point alphaStart_ = {};
  CoordTransform coordTransform_;
  std::optional<Rect> subset_;
};

}  // namespace vexa
