#include "vexa/src/core/decoded_image.h"

#include "vexa/src/core/image_generator.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/proxy_provider.h"

namespace vexa {

std::shared_ptr<Image> DecodedImage::MakeFrom(std::shared_ptr<ImageGenerator> generator, bool tryHardware,
                                              bool asyncDecoding, bool mipmapped) {
  if (generator == nullptr) return nullptr;
  std::shared_ptr<DataSource<ImageBuffer>> source =
      ImageGeneratorSource::MakeFrom(generator, tryHardware, asyncDecoding);
  if (source == nullptr) return nullptr;
  return std::make_shared<DecodedImage>(generator->width(), generator->height(), generator->isAlphaOnly(),
                                        std::move(source), generator->colorSpace(), mipmapped);
}

DecodedImage::DecodedImage(int width, int height, bool alphaOnly,
                           std::shared_ptr<DataSource<ImageBuffer>> source,
                           std::shared_ptr<ColorSpace> colorSpace, bool mipmapped)
    : mipmapped_(mipmapped),
      width_(width),
      height_(height),
      alphaOnly_(alphaOnly),
      source_(std::move(source)),
      colorSpace_(std::move(colorSpace)) {}

std::shared_ptr<TextureProxy> DecodedImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) return nullptr;
  return args.context->proxyProvider()->createTextureProxy(source_, width_, height_, alphaOnly_,
                                                           args.mipmapped);
}

FragmentProcessor* DecodedImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                     const Matrix* uvMatrix) const {
  return makeTextureSamplingProcessor(args, samplingArgs, uvMatrix);
}

std::shared_ptr<Image> DecodedImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<DecodedImage>(width_, height_, alphaOnly_, source_, colorSpace_, enabled);
}

}  // namespace vexa
