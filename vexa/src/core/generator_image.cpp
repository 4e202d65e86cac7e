#include "vexa/src/core/generator_image.h"

#include "vexa/src/core/decoded_image.h"
#include "vexa/src/core/image_generator.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"

namespace vexa {

GeneratorImage::GeneratorImage(std::shared_ptr<ImageGenerator> generator, bool mipmapped)
    : generator_(std::move(generator)), mipmapped_(mipmapped) {}

int32_t GeneratorImage::width() const {
  return generator_->width();
}

int32_t GeneratorImage::height() const {
  return generator_->height();
}

bool GeneratorImage::isAlphaOnly() const {
  return generator_->isAlphaOnly();
}

const std::shared_ptr<ColorSpace>& GeneratorImage::colorSpace() const {
  return generator_->colorSpace();
}

std::shared_ptr<TextureProxy> GeneratorImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) return nullptr;
  return args.context->proxyProvider()->createTextureProxy(generator_, args.mipmapped, args.renderFlags);
}

FragmentProcessor* GeneratorImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                       const Matrix* uvMatrix) const {
  return makeTextureSamplingProcessor(args, samplingArgs, uvMatrix);
}

std::shared_ptr<Image> GeneratorImage::onMakeDecoded(Context*, bool tryHardware) const {
  return DecodedImage::MakeFrom(generator_, tryHardware, true, mipmapped_);
}

std::shared_ptr<Image> GeneratorImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<GeneratorImage>(generator_, enabled);
}

}  // namespace vexa
