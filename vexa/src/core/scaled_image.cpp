#include "vexa/src/core/scaled_image.h"

namespace vexa {

std::shared_ptr<TextureProxy> ScaledImage::lockTextureProxy(const TPArgs& args) const {
  return lockTextureProxyByDrawing(args, bounds(), sampling_);
}

std::shared_ptr<Image> ScaledImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<ScaledImage>(source_, width_, height_, sampling_, enabled);
}

std::shared_ptr<Image> ScaledImage::onCloneWith(std::shared_ptr<Image> source) const {
  return std::make_shared<ScaledImage>(std::move(source), width_, height_, sampling_, mipmapped_);
}

std::shared_ptr<Image> ScaledImage::onMakeScaled(int width, int height,
                                                 const SamplingOptions& sampling) const {
  if (width == source_->width() && height == source_->height()) return source_;
  auto scaled = source_->makeScaled(width, height, sampling);
  return scaled != nullptr ? scaled->makeMipmapped(mipmapped_) : nullptr;
}

std::optional<Matrix> ScaledImage::concatUVMatrix(const Matrix* uvMatrix) const {
  auto matrix = Matrix::MakeScale(static_cast<float>(source_->width()) / static_cast<float>(width_),
                                  static_cast<float>(source_->height()) / static_cast<float>(height_));
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  return matrix;
}

FragmentProcessor* ScaledImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                    const Matrix* uvMatrix) const {
  Rect area = uvMatrix != nullptr ? uvMatrix->mapRect(args.drawRect) : args.drawRect;
  if (!area.intersect(bounds())) return nullptr;
  if (!RoundOutToInt32(&area)) return nullptr;
  SamplingArgs textureSampling = samplingArgs;
  textureSampling.subset.reset();
  const bool mipmapped = hasMipmaps() && samplingArgs.sampling.mipmapMode != MipmapMode::None;
  return sampleDrawnRegion(args, textureSampling, uvMatrix, area, mipmapped, sampling_);
}

}  // namespace vexa
