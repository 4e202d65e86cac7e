#include "vexa/src/layers/drop_shadow_style.h"

#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/content_shape_image.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

constexpr float kNearlyZero = 1.0f / 4096;

}  // namespace

std::shared_ptr<DropShadowStyle> DropShadowStyle::Make(float offsetX, float offsetY, float blurX, float blurY,
                                                       const Color& color, bool showBehindLayer) {
  return std::shared_ptr<DropShadowStyle>(
      new DropShadowStyle(offsetX, offsetY, blurX, blurY, color, showBehindLayer));
}

void DropShadowStyle::dropFilter() {
  cachedFilter_ = nullptr;
}

#define VEXA_SHADOW_SETTER(Name, field)     \
  void DropShadowStyle::Name(float value) { \
    if (!(field != value)) return;          \
    field = value;                          \
    dropFilter();                           \
    invalidateTransform();                  \
  }
VEXA_SHADOW_SETTER(setOffsetX, offsetX_)
VEXA_SHADOW_SETTER(setOffsetY, offsetY_)
VEXA_SHADOW_SETTER(setBlurX, blurX_)
VEXA_SHADOW_SETTER(setBlurY, blurY_)
#undef VEXA_SHADOW_SETTER

void DropShadowStyle::setColor(const Color& color) {
  if (color_.red == color.red && color_.green == color.green && color_.blue == color.blue &&
      color_.alpha == color.alpha) {
    return;
  }
  color_ = color;
  dropFilter();
  invalidateTransform();
}

void DropShadowStyle::setShowBehindLayer(bool value) {
  if (showBehindLayer_ == value) return;
  showBehindLayer_ = value;
  invalidateTransform();
}

void DropShadowStyle::setSpread(float spread) {
  if (!(spread_ != spread)) return;
  spread_ = spread;
  invalidateTransform();
}

std::shared_ptr<ImageFilter> DropShadowStyle::shadowFilter(float scale) const {
  if (cachedFilter_ != nullptr && cachedScale_ == scale) return cachedFilter_;
  cachedFilter_ = DropShadowImageFilter::MakeShadowOnly(offsetX_ * scale, offsetY_ * scale, blurX_ * scale,
                                                        blurY_ * scale, color_);
  cachedScale_ = scale;
  return cachedFilter_;
}

Rect DropShadowStyle::filterBounds(const Rect& contentBounds, float contentScale) const {
  auto filter = shadowFilter(contentScale);
  if (filter == nullptr) return contentBounds;
  Rect rect = contentBounds;
  if (std::fabs(spread_) > kNearlyZero) rect.outset(spread_ * contentScale, spread_ * contentScale);
  return filter->filterBounds(rect);
}

uint32_t DropShadowStyle::extraSourceFlags() const {
  return !showBehindLayer_ || std::fabs(spread_) > kNearlyZero ? kContourSource : 0;
}

void DropShadowStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  auto filter = shadowFilter(source.contentScale);
  if (filter == nullptr) return;
  std::shared_ptr<Image> image = source.content != nullptr ? source.content->image : nullptr;
  Point offset;
  if (std::fabs(spread_) > kNearlyZero) {
    const ContentShapeImage spreadSource = ContourWithSpread(source, spread_);
    image = spreadSource.image;
    offset = spreadSource.offset;
  }
  if (image == nullptr) return;
  Point shadowOffset;
  auto shadow = image->makeWithFilter(std::move(filter), &shadowOffset);
  if (shadow == nullptr) return;
  const bool blurred = std::fabs(blurX_) > kNearlyZero || std::fabs(blurY_) > kNearlyZero;
  const SamplingOptions sampling = blurred ? SamplingOptions{FilterMode::Linear, MipmapMode::Linear}
                                           : SamplingOptions{FilterMode::Nearest};
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  if (!showBehindLayer_) {
    for (const auto& extra : source.extraSources) {
      if (extra == nullptr || extra->kind != StyleSourceImage::Contour || extra->image == nullptr) continue;
      auto shader = ImageShader::Make(extra->image, TileMode::Decal, TileMode::Decal, sampling);
      shader = shader->makeWithMatrix(Matrix::MakeTrans(extra->offset.x, extra->offset.y));
      paint.paint.setMaskFilter(MaskFilter::MakeShader(std::move(shader), true));
      break;
    }
  }
  canvas->drawImage(std::move(shadow), offset.x + shadowOffset.x, offset.y + shadowOffset.y, sampling,
                    &paint);
}

}  // namespace vexa
