#include "vexa/src/gpu/texture_image.h"

#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

std::shared_ptr<TextureImage> TextureImage::Make(std::shared_ptr<TextureProxy> textureProxy,
                                                 std::shared_ptr<ColorSpace> colorSpace) {
  if (textureProxy == nullptr) return nullptr;
  return std::make_shared<TextureImage>(std::move(textureProxy), std::move(colorSpace));
}

TextureImage::TextureImage(std::shared_ptr<TextureProxy> textureProxy, std::shared_ptr<ColorSpace> colorSpace)
    : textureProxy_(std::move(textureProxy)), colorSpace_(std::move(colorSpace)) {}

int32_t TextureImage::width() const {
  return textureProxy_->width();
}

int32_t TextureImage::height() const {
  return textureProxy_->height();
}

bool TextureImage::isAlphaOnly() const {
  return textureProxy_->isAlphaOnly();
}

}  // namespace vexa
