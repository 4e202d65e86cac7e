#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/texture_effect.h"

namespace vexa {

// Samples a texture with a tile mode per axis inside a subset, leaving to the sampler what it
// can do and emulating the rest in the shader.
class TiledTextureEffect final : public FragmentProcessor {
 public:
  enum class ShaderMode : uint32_t {
    None = 0,
    Clamp = 1,
    RepeatNearestNone = 2,
    RepeatLinearNone = 3,
    RepeatLinearMipmap = 4,
    RepeatNearestMipmap = 5,
    MirrorRepeat = 6,
    ClampToBorderNearest = 7,
    ClampToBorderFilter = 8,
  };

  // What the sampler and the shader each do for a texture, sampler state and subset.
  struct Sampling {
    Sampling(const TextureView* view, const SamplerState& state, const Rect& subset,
             bool clampToBorderSupport);
    AddressMode hwWrapModeX = AddressMode::ClampToEdge;
    AddressMode hwWrapModeY = AddressMode::ClampToEdge;
    FilterMode minFilterMode = FilterMode::Linear;
    FilterMode magFilterMode = FilterMode::Linear;
    MipmapMode mipmapMode = MipmapMode::None;
    ShaderMode shaderModeX = ShaderMode::None;
    ShaderMode shaderModeY = ShaderMode::None;
    Rect shaderSubset = {};
    Rect shaderClamp = {};
  };

  // Null without a proxy; the plain texture effect when both axes clamp. The wrap modes of
  // tileModeX/Y are those of AddressMode.
  static FragmentProcessor* Make(BlockAllocator* allocator, std::shared_ptr<TextureProxy> proxy,
                                 AddressMode tileModeX, AddressMode tileModeY,
                                 const TextureSamplingArgs& args, const Matrix& uvMatrix = Matrix::I(),
                                 bool forceAsMask = false);

  std::string name() const override { return "TiledTextureEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;
  size_t numTextureSamplers() const override { return view() != nullptr ? 1 : 0; }
  bool hasTextures() const override { return view() != nullptr; }
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  SamplerState samplerStateAt(size_t index) const override;

 private:
  TiledTextureEffect(std::shared_ptr<TextureProxy> proxy, const SamplerState& samplerState,
                     int32_t constraint, const Matrix& uvMatrix, const std::optional<Rect>& subset);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  // The proxy's view unless it is YUV.
  std::shared_ptr<TextureView> view() const;
  Sampling sampling(const TextureView* view) const;

  std::shared_ptr<TextureProxy> textureProxy_;
  SamplerState samplerState_;
  CoordTransform coordTransform_;
  Rect subset_;
  int32_t constraint_ = 1;
};

}  // namespace vexa
