#pragma once

#include <memory>

#include "vexa/src/core/image.h"

namespace vexa {

class TextureProxy;

// An image whose pixels live in a GPU texture of one device (a surface's snapshot, or any image
// made into a texture image). It locks, draws and samples only on the device that holds its
// texture; elsewhere it answers null.
class TextureProxyImage final : public Image {
 public:
  // Null for a null proxy.
  static std::shared_ptr<TextureProxyImage> Make(std::shared_ptr<TextureProxy> textureProxy,
                                                 std::shared_ptr<ColorSpace> colorSpace);

  TextureProxyImage(std::shared_ptr<TextureProxy> textureProxy, std::shared_ptr<ColorSpace> colorSpace);

  int32_t width() const override;
  int32_t height() const override;
  bool isAlphaOnly() const override;
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  bool hasMipmaps() const override;
  bool isTextureBacked() const override { return true; }
  std::shared_ptr<Image> makeTextureImage(Context* context) const override;
  BackendTexture getBackendTexture(Context* context, ImageOrigin* origin = nullptr) const override;
  std::shared_ptr<Image> makeRasterized() const override { return self(); }
  int32_t type() const override { return kTextureProxy; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool) const override { return nullptr; }
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;

  const std::shared_ptr<TextureProxy>& textureProxy() const { return textureProxy_; }
  uint32_t deviceID() const { return deviceID_; }

 private:
  // The context's device is the one that holds the texture.
  bool onDevice(const Context* context) const;

  std::shared_ptr<TextureProxy> textureProxy_;
  uint32_t deviceID_ = 0;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
