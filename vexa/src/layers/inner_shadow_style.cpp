#include "vexa/src/layers/inner_shadow_style.h"

#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/content_shape_image.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

constexpr float kNearlyZero = 1.0f / 4096;

SamplingOptions ShadowSampling(float blurX, float blurY) {
  if (std::fabs(blurX) > kNearlyZero || std::fabs(blurY) > kNearlyZero) {
    return {FilterMode::Linear, MipmapMode::Linear};
  }
  return {FilterMode::Nearest, MipmapMode::None};
}

}  // namespace

std::shared_ptr<InnerShadowStyle> InnerShadowStyle::Make(float offsetX, float offsetY, float blurX,
                                                         float blurY, const Color& color) {
  return std::shared_ptr<InnerShadowStyle>(new InnerShadowStyle(offsetX, offsetY, blurX, blurY, color));
}

void InnerShadowStyle::dropFilter() {
  cachedFilter_ = nullptr;
  cachedScale_ = 0;
}

#define VEXA_SHADOW_SETTER(Name, field)      \
  void InnerShadowStyle::Name(float value) { \
    if (!(field != value)) return;           \
    field = value;                           \
    dropFilter();                            \
    invalidateTransform();                   \
  }
VEXA_SHADOW_SETTER(setOffsetX, offsetX_)
VEXA_SHADOW_SETTER(setOffsetY, offsetY_)
VEXA_SHADOW_SETTER(setBlurX, blurX_)
VEXA_SHADOW_SETTER(setBlurY, blurY_)
#undef VEXA_SHADOW_SETTER

void InnerShadowStyle::setColor(const Color& color) {
  if (color_.red == color.red && color_.green == color.green && color_.blue == color.blue &&
      color_.alpha == color.alpha) {
    return;
  }
  color_ = color;
  dropFilter();
  invalidateTransform();
}

void InnerShadowStyle::setSpread(float spread) {
  if (!(spread_ != spread)) return;
  spread_ = spread;
  invalidateTransform();
}

std::shared_ptr<ImageFilter> InnerShadowStyle::shadowFilter(float scale) const {
  if (cachedFilter_ != nullptr && cachedScale_ == scale) return cachedFilter_;
  cachedFilter_ = ImageFilter::InnerShadowOnly(offsetX_ * scale, offsetY_ * scale, blurX_ * scale,
                                               blurY_ * scale, color_);
  cachedScale_ = scale;
  return cachedFilter_;
}

Rect InnerShadowStyle::filterBounds(const Rect& contentBounds, float contentScale) const {
  if (std::fabs(spread_) > kNearlyZero) return contentBounds;
  auto filter = shadowFilter(contentScale);
  if (filter == nullptr) return contentBounds;
  return filter->filterBounds(contentBounds);
}

uint32_t InnerShadowStyle::extraSourceFlags() const {
  return std::fabs(spread_) > kNearlyZero ? kContourSource : 0;
}

void InnerShadowStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  if (std::fabs(spread_) > kNearlyZero) {
    drawWithSpread(canvas, source, alpha, blendMode);
    return;
  }
  if (source.content == nullptr || source.content->image == nullptr) return;
  auto filter = shadowFilter(source.contentScale);
  if (filter == nullptr) return;
  auto shadow = source.content->image->makeWithFilter(filter);
  if (shadow == nullptr) return;
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  canvas->drawImage(std::move(shadow), 0, 0, ShadowSampling(blurX_, blurY_), &paint);
}

void InnerShadowStyle::drawWithSpread(Canvas* canvas, const StyleDrawSource& source, float alpha,
                                      BlendMode blendMode) {
  const ContentShapeImage plain = ContourWithSpread(source, 0);
  const ContentShapeImage shrunk = ContourWithSpread(source, -spread_);
  const SamplingOptions sampling = ShadowSampling(blurX_, blurY_);
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  paint.paint.setColorFilter(ColorFilter::Blend(color_, BlendMode::SrcIn));
  if (shrunk.collapsed) {
    if (plain.image != nullptr)
      canvas->drawImage(plain.image, plain.offset.x, plain.offset.y, sampling, &paint);
    return;
  }
  if (plain.image == nullptr || shrunk.image == nullptr) return;
  const float s = source.contentScale;
  Point offset = shrunk.offset;
  auto blurred = shrunk.image;
  if (auto blur = ImageFilter::Blur(blurX_ * s, blurY_ * s, TileMode::Decal)) {
    Point blurOffset;
    if (auto result = shrunk.image->makeWithFilter(std::move(blur), &blurOffset)) {
      blurred = std::move(result);
      offset.x += blurOffset.x;
      offset.y += blurOffset.y;
    }
  }
  auto shader = ImageShader::Make(std::move(blurred), TileMode::Decal, TileMode::Decal, sampling);
  if (shader == nullptr) return;
  shader = shader->makeWithMatrix(Matrix::MakeTrans(offsetX_ * s + offset.x, offsetY_ * s + offset.y));
  paint.paint.setMaskFilter(MaskFilter::MakeShader(std::move(shader), true));
  canvas->drawImage(plain.image, plain.offset.x, plain.offset.y, sampling, &paint);
}

}  // namespace vexa
