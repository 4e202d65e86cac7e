#include "vexa/src/layers/noise_style.h"

#include <algorithm>

#include "vexa/src/core/blend_image_filter.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/layers/layer_style_source.h"
#include "vexa/src/layers/noise_filter.h"

namespace vexa {

namespace {

Color WithAlpha(const Color& color, float alpha) {
  return {color.red, color.green, color.blue, color.alpha * alpha};
}

}  // namespace

void NoiseStyle::setSize(float size) {
  if (!(size > 0) || size == size_) return;
  size_ = size;
  invalidateContent();
}

void NoiseStyle::setDensity(float density) {
  density = NoiseBands::ClampFraction(density);
  if (density == density_) return;
  density_ = density;
  invalidateContent();
}

void NoiseStyle::setSeed(float seed) {
  if (seed == seed_) return;
  seed_ = seed;
  invalidateContent();
}

void NoiseStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  if (canvas == nullptr || density_ == 0 || source.content == nullptr) return;
  const auto& content = source.content->image;
  if (content == nullptr) return;
  const Point offset = source.content->offset;
  // The pattern is anchored at the centre of the content image.
  const Matrix anchor = Matrix::MakeTrans(static_cast<float>(content->width()) / 2 - offset.x,
                                          static_cast<float>(content->height()) / 2 - offset.y);
  drawGrains(source.contentScale, alpha, [&](std::shared_ptr<Shader> grain) {
    if (grain == nullptr) return;
    auto kept =
        content->makeWithFilter(BlendImageFilter::Make(BlendMode::SrcIn, grain->makeWithMatrix(anchor)));
    if (kept == nullptr) return;
    CanvasPaint paint;
    paint.paint.setColor({1, 1, 1, 1});
    paint.paint.setBlendMode(blendMode);
    canvas->drawImage(std::move(kept), SamplingOptions{FilterMode::Linear, MipmapMode::Linear, false},
                      &paint);
  });
}

std::shared_ptr<MonoNoiseStyle> MonoNoiseStyle::Make(float size, float density, const Color& color,
                                                     float seed) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<MonoNoiseStyle>(new MonoNoiseStyle(size, density, color, seed));
}

void MonoNoiseStyle::setColor(const Color& color) {
  if (color == color_) return;
  color_ = color;
  invalidateContent();
}

void MonoNoiseStyle::drawGrains(float scale, float alpha,
                                const std::function<void(std::shared_ptr<Shader>)>& drawGrain) {
  const auto bands = NoiseBands::Make(size_, scale, seed_, density_);
  drawGrain(NoiseBands::Colored(bands.firstBand, WithAlpha(color_, alpha)));
}

std::shared_ptr<DuoNoiseStyle> DuoNoiseStyle::Make(float size, float density, const Color& firstColor,
                                                   const Color& secondColor, float seed) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<DuoNoiseStyle>(new DuoNoiseStyle(size, density, firstColor, secondColor, seed));
}

void DuoNoiseStyle::setFirstColor(const Color& color) {
  if (color == firstColor_) return;
  firstColor_ = color;
  invalidateContent();
}

void DuoNoiseStyle::setSecondColor(const Color& color) {
  if (color == secondColor_) return;
  secondColor_ = color;
  invalidateContent();
}

void DuoNoiseStyle::drawGrains(float scale, float alpha,
                               const std::function<void(std::shared_ptr<Shader>)>& drawGrain) {
  const auto bands = NoiseBands::Make(size_, scale, seed_, density_);
  drawGrain(NoiseBands::Colored(bands.firstBand, WithAlpha(firstColor_, alpha)));
  drawGrain(NoiseBands::Colored(bands.secondBand, WithAlpha(secondColor_, alpha)));
}

std::shared_ptr<MultiNoiseStyle> MultiNoiseStyle::Make(float size, float density, float opacity, float seed) {
  if (!(size > 0)) return nullptr;
  return std::shared_ptr<MultiNoiseStyle>(new MultiNoiseStyle(size, density, opacity, seed));
}

void MultiNoiseStyle::setOpacity(float opacity) {
  opacity = NoiseBands::ClampFraction(opacity);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  invalidateContent();
}

void MultiNoiseStyle::drawGrains(float scale, float alpha,
                                 const std::function<void(std::shared_ptr<Shader>)>& drawGrain) {
  drawGrain(NoiseBands::Make(size_, scale, seed_, density_).multiColor(opacity_ * alpha));
}

}  // namespace vexa
