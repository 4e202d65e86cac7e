#pragma once

#include <memory>

#include "vexa/src/core/perlin_noise_shader.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class TextureProxy;

// Evaluates the feTurbulence noise on the GPU from the painting data's permutation (a 256 x 1
// alpha texture) and gradients (256 x 4 RGBA: one row per channel, x then y as 16-bit values),
// summing numOctaves octaves for all four channels; writes a premultiplied colour.
class PerlinNoiseFragmentProcessor final : public FragmentProcessor {
 public:
  // Null when there is no painting data, a texture cannot be made or the allocation fails.
  static PerlinNoiseFragmentProcessor* Make(BlockAllocator* allocator, Context* context, int32_t type,
                                            int numOctaves, bool stitchTiles,
                                            std::unique_ptr<PerlinNoisePaintingData> paintingData,
                                            const Matrix* matrix);
  ~PerlinNoiseFragmentProcessor() override;

  std::string name() const override { return "PerlinNoiseFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;
  size_t numTextureSamplers() const override { return 2; }
  bool hasTextures() const override;
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  SamplerState samplerStateAt(size_t index) const override;

 private:
  PerlinNoiseFragmentProcessor(int32_t type, int numOctaves, bool stitchTiles,
                               std::unique_ptr<PerlinNoisePaintingData> paintingData,
                               std::shared_ptr<TextureProxy> permutations,
                               std::shared_ptr<TextureProxy> noise, const Matrix& matrix);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  int32_t type_ = 0;
  int numOctaves_ = 1;
  bool stitchTiles_ = false;
  std::unique_ptr<PerlinNoisePaintingData> paintingData_;
  std::shared_ptr<TextureProxy> permutationsTexture_;
  std::shared_ptr<TextureProxy> noiseTexture_;
  CoordTransform coordTransform_;
};

}  // namespace vexa
