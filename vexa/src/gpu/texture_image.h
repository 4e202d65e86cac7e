#pragma once

#include <memory>

#include "vexa/src/core/image.h"

namespace vexa {

class TextureProxy;

// An image whose pixels live in a GPU texture of one context (a surface's snapshot, for one).
class TextureImage final : public Image {
 public:
  // Null for a null proxy.
  static std::shared_ptr<TextureImage> Make(std::shared_ptr<TextureProxy> textureProxy,
                                            std::shared_ptr<ColorSpace> colorSpace);

  TextureImage(std::shared_ptr<TextureProxy> textureProxy, std::shared_ptr<ColorSpace> colorSpace);

  int32_t width() const override;
  int32_t height() const override;
  bool isAlphaOnly() const override;
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  int32_t type() const override { return kType; }
  const std::shared_ptr<TextureProxy>& textureProxy() const { return textureProxy_; }

  static constexpr int32_t kType = 7;

 protected:
  // Texture subsets come with the texture sampling of the image draws; none yet.
  std::shared_ptr<Image> onMakeSubset(const Rect&) const override { return nullptr; }

 private:
  std::shared_ptr<TextureProxy> textureProxy_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
