#include "vexa/src/gpu/texture_proxy_image.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/device.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

std::shared_ptr<TextureProxyImage> TextureProxyImage::Make(std::shared_ptr<TextureProxy> textureProxy,
                                                           std::shared_ptr<ColorSpace> colorSpace) {
  if (textureProxy == nullptr) return nullptr;
  return std::make_shared<TextureProxyImage>(std::move(textureProxy), std::move(colorSpace));
}

TextureProxyImage::TextureProxyImage(std::shared_ptr<TextureProxy> textureProxy,
                                     std::shared_ptr<ColorSpace> colorSpace)
    : textureProxy_(std::move(textureProxy)), colorSpace_(std::move(colorSpace)) {
  auto* context = textureProxy_->getContext();
  if (context != nullptr && context->device() != nullptr) deviceID_ = context->device()->uniqueID();
}

int32_t TextureProxyImage::width() const {
  return textureProxy_->width();
}

int32_t TextureProxyImage::height() const {
  return textureProxy_->height();
}

bool TextureProxyImage::isAlphaOnly() const {
  return textureProxy_->isAlphaOnly();
}

bool TextureProxyImage::hasMipmaps() const {
  return textureProxy_->hasMipmaps();
}

bool TextureProxyImage::onDevice(const Context* context) const {
  return context != nullptr && context->device() != nullptr && deviceID_ != 0 &&
         context->device()->uniqueID() == deviceID_;
}

std::shared_ptr<Image> TextureProxyImage::makeTextureImage(Context* context) const {
  return onDevice(context) ? self() : nullptr;
}

BackendTexture TextureProxyImage::getBackendTexture(Context* context, ImageOrigin* origin) const {
  if (!onDevice(context)) return {};
  context->flushAndSubmit(false);
  auto view = textureProxy_->getTextureView();
  if (view == nullptr) return {};
  auto texture = view->getTexture();
  if (texture == nullptr) return {};
  if (origin != nullptr) *origin = textureProxy_->origin();
  return texture->getBackendTexture();
}

std::shared_ptr<TextureProxy> TextureProxyImage::lockTextureProxy(const TPArgs& args) const {
  return onDevice(args.context) ? textureProxy_ : nullptr;
}

FragmentProcessor* TextureProxyImage::asFragmentProcessor(const FPArgs& args,
                                                          const SamplingArgs& samplingArgs,
                                                          const Matrix* uvMatrix) const {
  if (!onDevice(args.context)) return nullptr;
  return MakeTiledTextureProcessor(args.context, textureProxy_, samplingArgs,
                                   uvMatrix != nullptr ? *uvMatrix : Matrix::I(), isAlphaOnly());
}

std::shared_ptr<Image> TextureProxyImage::onMakeScaled(int width, int height,
                                                       const SamplingOptions& sampling) const {
  auto scaled = Image::onMakeScaled(width, height, sampling);
  if (scaled == nullptr) return nullptr;
  return scaled->makeTextureImage(textureProxy_->getContext());
}

}  // namespace vexa
