#include "vexa/src/layers/noise_filter.h"

#include <algorithm>

#include "vexa/src/core/blend_image_filter.h"
#include "vexa/src/core/blend_shader.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/shader.h"

namespace vexa {

namespace {

const SamplingOptions kGrainSampling = {FilterMode::Linear, MipmapMode::Linear, false};

}  // namespace

// --- shared grain -------------------------------------------------------------------------------

NoiseBands NoiseBands::Make(float size, float scale, float seed, float density) {
  NoiseBands bands;
  bands.noise = MakeRotatedNoiseShader(size, scale, seed);
  if (bands.noise == nullptr) return bands;
  bands.firstBand = MakeShadowsShader(bands.noise, density);
  bands.secondBand = MakeHighlightsShader(bands.noise, density);
  return bands;
}

std::shared_ptr<Shader> NoiseBands::Colored(const std::shared_ptr<Shader>& band, const Color& color) {
  if (band == nullptr) return nullptr;
  return band->makeWithColorFilter(ColorFilter::Blend(color, BlendMode::SrcIn));
}

std::shared_ptr<Shader> NoiseBands::multiColor(float opacity) const {
  if (noise == nullptr || firstBand == nullptr) return nullptr;
  const float spread[20] = {2, 0, 0, 0, -0.5f, 0, 2, 0, 0, -0.5f, 0, 0, 2, 0, -0.5f, 0, 0, 0, 1, 0};
  const float fade[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, opacity, 0};
  auto colored = noise->makeWithColorFilter(ColorFilter::Matrix(spread));
  auto kept = Shader::MakeBlend(BlendMode::DstIn, std::move(colored), firstBand);
  if (kept == nullptr) return nullptr;
  return kept->makeWithColorFilter(ColorFilter::Matrix(fade));
}

// --- NoiseFilter --------------------------------------------------------------------------------

NoiseFilter::NoiseFilter(float size, float density, float seed, BlendMode blendMode)
    : size_(size), density_(NoiseBands::ClampFraction(density)), seed_(seed), blendMode_(blendMode) {}

void NoiseFilter::setSize(float size) {
  if (!(size > 0) || size == size_) return;
  size_ = size;
  invalidateFilter();
}

void NoiseFilter::setDensity(float density) {
  density = NoiseBands::ClampFraction(density);
  if (density == density_) return;
  density_ = density;
  invalidateFilter();
}

void NoiseFilter::setSeed(float seed) {
  if (seed == seed_) return;
  seed_ = seed;
  invalidateFilter();
}

Rect NoiseFilter::filterBounds(const Rect& rect, float, bool) {
  return rect;
}

void NoiseFilter::onFilterChanged() {
  LayerFilter::onFilterChanged();
  cachedShader_ = nullptr;
  dirty_ = true;
}

std::shared_ptr<Shader> NoiseFilter::noiseShader(float scale, const Point& anchor) {
  if (dirty_ || cachedScale_ != scale) {
    cachedShader_ = makeNoiseShader(scale);
    cachedScale_ = scale;
    dirty_ = false;
  }
  if (cachedShader_ == nullptr) return nullptr;
  return cachedShader_->makeWithMatrix(Matrix::MakeTrans(anchor.x, anchor.y));
}

std::shared_ptr<Image> NoiseFilter::onApplyFilter(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                                  Point* offset) {
  if (image == nullptr) return nullptr;
  if (density_ == 0) return image;
  auto noise = noiseShader(scale, {clip.centerX(), clip.centerY()});
  if (noise == nullptr) return image;
  // The grain only where the layer has coverage.
  auto grain = image->makeWithFilter(BlendImageFilter::Make(BlendMode::SrcIn, std::move(noise)));
  if (grain == nullptr) return image;
  auto grainShader = ImageShader::Make(std::move(grain), TileMode::Clamp, TileMode::Clamp, kGrainSampling);
  auto result = image->makeWithFilter(BlendImageFilter::Make(blendMode_, std::move(grainShader)), offset);
  if (result == nullptr) return image;
  auto stable = result->makeStable();
  return stable != nullptr ? stable : result;
}

// --- kinds --------------------------------------------------------------------------------------

std::shared_ptr<MonoNoiseFilter> MonoNoiseFilter::Make(float size, float density, const Color& color,
                                                       float seed, BlendMode blendMode) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<MonoNoiseFilter>(new MonoNoiseFilter(size, density, color, seed, blendMode));
}

void MonoNoiseFilter::setColor(const Color& color) {
  if (color == color_) return;
  color_ = color;
  invalidateFilter();
}

std::shared_ptr<Shader> MonoNoiseFilter::makeNoiseShader(float scale) {
  return NoiseBands::Colored(NoiseBands::Make(size_, scale, seed_, density_).firstBand, color_);
}

std::shared_ptr<DuoNoiseFilter> DuoNoiseFilter::Make(float size, float density, const Color& firstColor,
                                                     const Color& secondColor, float seed,
                                                     BlendMode blendMode) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<DuoNoiseFilter>(
      new DuoNoiseFilter(size, density, firstColor, secondColor, seed, blendMode));
}

void DuoNoiseFilter::setColor(const Color& color) {
  if (color == firstColor_) return;
  firstColor_ = color;
  invalidateFilter();
}

void DuoNoiseFilter::setSecondColor(const Color& color) {
  if (color == secondColor_) return;
  secondColor_ = color;
  invalidateFilter();
}

void DuoNoiseFilter::onFilterChanged() {
  NoiseFilter::onFilterChanged();
  firstShader_ = nullptr;
  secondShader_ = nullptr;
  pairDirty_ = true;
}

std::shared_ptr<Shader> DuoNoiseFilter::noiseShader(float scale, const Point& anchor) {
  if (pairDirty_ || pairScale_ != scale) {
    const auto bands = NoiseBands::Make(size_, scale, seed_, density_);
    firstShader_ = NoiseBands::Colored(bands.firstBand, firstColor_);
    secondShader_ = NoiseBands::Colored(bands.secondBand, secondColor_);
    pairScale_ = scale;
    pairDirty_ = false;
  }
  if (firstShader_ == nullptr || secondShader_ == nullptr) return nullptr;
  const Matrix move = Matrix::MakeTrans(anchor.x, anchor.y);
  return Shader::MakeBlend(BlendMode::SrcOver, firstShader_->makeWithMatrix(move),
                           secondShader_->makeWithMatrix(move));
}

std::shared_ptr<MultiNoiseFilter> MultiNoiseFilter::Make(float size, float density, float opacity, float seed,
                                                         BlendMode blendMode) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<MultiNoiseFilter>(
      new MultiNoiseFilter(size, density, NoiseBands::ClampFraction(opacity), seed, blendMode));
}

void MultiNoiseFilter::setOpacity(float opacity) {
  opacity = NoiseBands::ClampFraction(opacity);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  invalidateFilter();
}

std::shared_ptr<Shader> MultiNoiseFilter::makeNoiseShader(float scale) {
  return NoiseBands::Make(size_, scale, seed_, density_).multiColor(opacity_);
}

}  // namespace vexa
