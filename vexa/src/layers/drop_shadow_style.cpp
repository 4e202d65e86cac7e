#include "vexa/src/layers/drop_shadow_style.h"

#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/content_shape_image.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

std::shared_ptr<DropShadowStyle> DropShadowStyle::Make(float offsetX, float offsetY, float blurX, float blurY,
                                                       const Color& color, bool showBehindLayer) {
  return std::shared_ptr<DropShadowStyle>(
      new DropShadowStyle(offsetX, offsetY, blurX, blurY, color, showBehindLayer));
}

std::shared_ptr<ImageFilter> DropShadowStyle::makeShadowFilter(float dx, float dy, float blurX,
                                                               float blurY) const {
  return DropShadowImageFilter::MakeShadowOnly(dx, dy, blurX, blurY, color());
}

void DropShadowStyle::setShowBehindLayer(bool value) {
  if (showBehindLayer_ == value) return;
  showBehindLayer_ = value;
  invalidateTransform();
}

Rect DropShadowStyle::filterBounds(const Rect& contentBounds, float contentScale) const {
  auto filter = shadowFilter(contentScale);
  if (filter == nullptr) return contentBounds;
  Rect rect = contentBounds;
  if (hasSpread()) rect.outset(spread() * contentScale, spread() * contentScale);
  return filter->filterBounds(rect);
}

uint32_t DropShadowStyle::extraSourceFlags() const {
  return !showBehindLayer_ || hasSpread() ? kContourSource : 0;
}

void DropShadowStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  auto filter = shadowFilter(source.contentScale);
  if (filter == nullptr) return;
  std::shared_ptr<Image> image = source.content != nullptr ? source.content->image : nullptr;
  Point offset;
  if (hasSpread()) {
    const ContentShapeImage spreadSource = ContourWithSpread(source, spread());
    image = spreadSource.image;
    offset = spreadSource.offset;
  }
  if (image == nullptr) return;
  Point shadowOffset;
  auto shadow = image->makeWithFilter(std::move(filter), &shadowOffset);
  if (shadow == nullptr) return;
  const SamplingOptions sampling = shadowSampling();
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
