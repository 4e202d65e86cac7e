#pragma once

#include <memory>

#include "vexa/src/core/image.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {

// The texture cache in front of an image: textures of the source are kept under a key made of
// this image's key, the mipmap flag and the scale they were made at, so later draws find them.
class RasterizedImage final : public Image {
 public:
  // Null for a null source.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<Image> source, UniqueKey uniqueKey);

  RasterizedImage(std::shared_ptr<Image> source, UniqueKey uniqueKey)
      : source_(std::move(source)), uniqueKey_(std::move(uniqueKey)) {}

  int32_t width() const override { return source_->width(); }
  int32_t height() const override { return source_->height(); }
  bool isAlphaOnly() const override { return source_->isAlphaOnly(); }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return source_->colorSpace(); }
  bool hasMipmaps() const override { return source_->hasMipmaps(); }
  bool isFullyDecoded() const override { return source_->isFullyDecoded(); }
  std::shared_ptr<Image> makeRasterized() const override { return self(); }
  int32_t type() const override { return kRasterized; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeDecoded(Context* context, bool tryHardware = true) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;

  const std::shared_ptr<Image>& source() const { return source_; }
  const UniqueKey& uniqueKey() const { return uniqueKey_; }
  // The key of the texture made at the rasterized scale.
  UniqueKey textureKey(float scale) const;

 private:
  std::shared_ptr<Image> source_;
  UniqueKey uniqueKey_;
};

}  // namespace vexa
