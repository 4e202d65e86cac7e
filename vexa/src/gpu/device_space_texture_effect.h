#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class TextureProxy;

// Samples a texture at the fragment's device position mapped by a matrix (a clip mask, for
// example) and modulates the input with it.
class DeviceSpaceTextureEffect final : public FragmentProcessor {
 public:
  // deviceCoordMatrix maps device pixels to the texture's pixels; null without a proxy.
  static DeviceSpaceTextureEffect* Make(BlockAllocator* allocator, std::shared_ptr<TextureProxy> textureProxy,
                                        const Matrix& deviceCoordMatrix);

  std::string name() const override { return "DeviceSpaceTextureEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  size_t numTextureSamplers() const override;
  bool hasTextures() const override { return numTextureSamplers() > 0; }
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;

 private:
  DeviceSpaceTextureEffect(std::shared_ptr<TextureProxy> textureProxy, const Matrix& deviceCoordMatrix)
      : FragmentProcessor(ProcessorClassID<DeviceSpaceTextureEffect>()),
        textureProxy_(std::move(textureProxy)),
        deviceCoordMatrix_(deviceCoordMatrix) {}

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<TextureProxy> textureProxy_;
  Matrix deviceCoordMatrix_;
};

}  // namespace vexa
